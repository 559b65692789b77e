/*
 * Picks a dialog's first folder: the configured one if it still exists, else the pictures folder.
 */
#include "app/main/DialogStartFolder.h"

#include <wx/filename.h>

#include "app/AppPaths.h"

wxString DialogStartFolder(const wxString& configured) {
  if (!configured.empty() && wxFileName::DirExists(configured)) return configured;
  return wxString::FromUTF8(AppPaths::PicturesDir().string());
}
