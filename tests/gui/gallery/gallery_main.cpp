// ui_gallery OUTPUT_FOLDER: opens every registered page and dialog and writes one PNG of each
// into the folder, with "index.txt" listing name, width and height per line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/window.h>

#include "tests/gui/gallery/Gallery.h"
#include "tests/gui/harness/GuiHarness.h"

namespace gallery {
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}
}  // namespace gallery

namespace {

class GalleryApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    // Log lines go to the standard error: the toolkit's default target would open message
    // boxes that nobody answers.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    // Windows come and go between pictures; the last one closing must not end anything.
    SetExitOnFrameDelete(false);
    return true;
  }
};

std::string PrivateHome() {
  std::string templ = (std::filesystem::temp_directory_path() / "velmora-gallery-XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = std::filesystem::absolute(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  // The fixture pages must not touch the user's own settings.
  const std::string home = PrivateHome();
  if (!home.empty()) setenv("VELMORA_HOME", home.c_str(), 1);

  wxApp::SetInstance(new GalleryApp());
  int fakeArgc = 1;
  if (!wxEntryStart(fakeArgc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "cannot start the toolkit (is there a display? run under xvfb-run -a)\n");
    return 1;
  }
  gui_test::ActivateEventLoop();
  std::vector<gallery::Entry> entries = gallery::Entries();
  std::sort(entries.begin(), entries.end(),
            [](const gallery::Entry& a, const gallery::Entry& b) { return a.name < b.name; });
  std::ofstream index(out / "index.txt");
  int failures = 0;
  for (const gallery::Entry& entry : entries) {
    wxWindow* window = entry.make();
    if (!window) {
      std::fprintf(stderr, "%s: no window\n", entry.name.c_str());
      ++failures;
      continue;
    }
    gui_test::PumpUntil([window] { return window->IsShownOnScreen(); });
    gui_test::Pump(std::chrono::milliseconds(200));
    const wxRect rect = window->GetScreenRect();
    const std::filesystem::path shot = gui_test::SaveScreenshot(window, entry.name, out);
    if (shot.empty()) {
      std::fprintf(stderr, "%s: no picture\n", entry.name.c_str());
      ++failures;
    } else {
      index << entry.name << ' ' << rect.width << ' ' << rect.height << '\n';
      std::printf("%s\n", shot.string().c_str());
    }
    gui_test::DestroyWindowAndWait(window);
  }
  index.close();
  wxTheApp->OnExit();
  wxEntryCleanup();
  if (!home.empty()) std::filesystem::remove_all(home, ec);
  return failures == 0 ? 0 : 1;
}
