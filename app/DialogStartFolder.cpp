/*
 * Checks the configured folder on disk at each call, then falls back to AppPaths::PicturesDir().
 */
#include "app/DialogStartFolder.h"

#include <wx/filename.h>

#include "shell/AppPaths.h"

wxString DialogStartFolder(const wxString& configured) {
  if (!configured.empty() && wxFileName::DirExists(configured)) return configured;
  return wxString::FromUTF8(AppPaths::PicturesDir().string());
}
