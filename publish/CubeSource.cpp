/*
 * Maps a cube's path to one fixed name per extension in the temporary folder, so cubes sharing an
 * extension share that name.
 */
#include "publish/CubeSource.h"

#include <wx/filename.h>

#include "shell/AppPaths.h"

wxString CubeSourcePath(const wxString& cubePath) {
  const wxString ext = wxFileName(cubePath).GetExt();
  const std::string name = "lmq_cube_source" + (ext.empty() ? std::string() : "." + ext.utf8_string());
  return wxString::FromUTF8((AppPaths::TempDir() / name).string());
}
