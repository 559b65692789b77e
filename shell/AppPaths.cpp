/*
 * Works out folders and file names afresh on each call, from the environment and the place of the
 * running executable. The settings, log and parameter names hang off DataDir(), the lens database
 * off ResourcesDir(), which starts from ProgramDir(). The one state set here is the base of the
 * run's private folder, chosen once in TempDir().
 */
#include "shell/AppPaths.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include <wx/app.h>
#include <wx/stdpaths.h>

#include "platform/run_temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A variable set to nothing counts as unset, so callers need only test empty().
fs::path envPath(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fs::path();
  return fs::path(value);
}

fs::path homeDir() {
  fs::path home = envPath("HOME");
  return home.empty() ? fs::path("/") : home;
}

}  // namespace

fs::path AppPaths::ProgramDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc link the working folder stands in for the program's.
  if (ec || exe.empty()) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path AppPaths::ResourcesDir() {
  std::error_code ec;
  fs::path beside = ProgramDir() / "resources";
  if (fs::is_directory(beside, ec)) return beside;
  // The ".." is taken out by text alone: a program in /usr/bin gives /usr/share/velmora.
  fs::path shared = (ProgramDir() / ".." / "share" / "velmora").lexically_normal();
  if (fs::is_directory(shared, ec)) return shared;
  // With neither folder there, the first choice is returned although it does not exist.
  return beside;
}

fs::path AppPaths::DataDir() {
  fs::path home = envPath("VELMORA_HOME");
  if (!home.empty()) return home;
  fs::path xdg = envPath("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over, while VELMORA_HOME is taken as it stands.
  if (!xdg.empty() && xdg.is_absolute()) return xdg / "velmora";
  return homeDir() / ".local" / "share" / "velmora";
}

fs::path AppPaths::TempDir() {
  static std::once_flag once;
  // The base must be set before runTempDir() is first asked here; other threads wait until this is
  // done.
  std::call_once(once, [] {
    fs::path base = DataDir() / "temp";
    std::error_code ec;
    fs::create_directories(base, ec);
    if (fs::is_directory(base, ec)) platform::setRunTempBase(base);
  });
  return platform::runTempDir();
}

fs::path AppPaths::StitchParamDir() { return DataDir() / "stitchparam"; }

fs::path AppPaths::ConfigFile() { return DataDir() / "appconfig.xml"; }

fs::path AppPaths::LogFile() { return DataDir() / "app.log"; }

fs::path AppPaths::PreviousLogFile() { return DataDir() / "app.previous.log"; }

fs::path AppPaths::LensDatabaseFile() { return ResourcesDir() / "lens.xml"; }

fs::path AppPaths::DocumentsDir() {
  // The toolkit knows the desktop's documents folder, but only once it is initialised.
  if (wxApp::GetTraitsIfExists()) {
    wxString docs = wxStandardPaths::Get().GetDocumentsDir();
    if (!docs.empty()) return fs::path(docs.utf8_string());
  }
  return homeDir();
}

fs::path AppPaths::PicturesDir() {
  std::error_code ec;
  const fs::path fromEnv = envPath("XDG_PICTURES_DIR");
  if (!fromEnv.empty() && fs::is_directory(fromEnv, ec)) return fromEnv;
  // The toolkit reads the desktop's user-dirs file, but only once it is initialised.
  if (wxApp::GetTraitsIfExists()) {
    const wxString pictures = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Pictures);
    const fs::path dir(pictures.utf8_string());
    // Unlike the documents folder, this one must exist, or the home folder is used.
    if (!pictures.empty() && fs::is_directory(dir, ec)) return dir;
  }
  return homeDir();
}
