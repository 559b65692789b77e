/*
 * Hands out one process-wide settings object: the first call creates it over an ini file in the
 * data folder, and later calls get the installed one back.
 */
#include "ui/UiSettings.h"

#include "shell/AppPaths.h"

#include <wx/fileconf.h>

#include <filesystem>
#include <system_error>

namespace ui {

wxConfigBase* Settings() {
  // Passing false only looks; true would make the toolkit create its own default object.
  if (wxConfigBase* existing = wxConfigBase::Get(false)) return existing;
  const std::filesystem::path dir = AppPaths::DataDir();
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const wxString file = wxString::FromUTF8((dir / "ui-settings.ini").string());
  auto* config = new wxFileConfig(wxEmptyString, wxEmptyString, file, wxEmptyString,
                                  wxCONFIG_USE_LOCAL_FILE);
  wxConfigBase::Set(config);
  return config;
}

}  // namespace ui
