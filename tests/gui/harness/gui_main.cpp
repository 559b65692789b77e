// The GUI tests' main: lists the tests without touching the display (CTest asks for the list
// at build time), then starts the toolkit once with a private VELMORA_HOME and runs them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "shell/FileNameText.h"
#include "tests/gui/harness/GuiHarness.h"

namespace {

class GuiTestApp : public wxApp {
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

// A toolkit assertion fails the running test instead of opening a dialog nobody answers.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE() << "wx assertion " << cond.utf8_string() << " in " << func.utf8_string() << " ("
                << file.utf8_string() << ":" << line << "): " << msg.utf8_string();
}

std::string MakePrivateHome() {
  std::string templ = (std::filesystem::temp_directory_path() / "velmora-gui-XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  return buf.data();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  const std::string home = MakePrivateHome();
  if (home.empty()) {
    std::fprintf(stderr, "cannot make a private VELMORA_HOME\n");
    return 1;
  }
  setenv("VELMORA_HOME", home.c_str(), 1);
  // As the program does: names are the bytes on the disk.
  UseByteExactFileNames();

  wxApp::SetInstance(new GuiTestApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "cannot start the toolkit (is there a display? run under xvfb-run -a)\n");
    return 1;
  }
  wxSetAssertHandler(FailOnAssert);
  gui_test::ActivateEventLoop();
  const int rc = RUN_ALL_TESTS();
  for (wxWindow* w : wxTopLevelWindows) w->Destroy();
  wxTheApp->ProcessIdle();
  wxTheApp->OnExit();
  wxEntryCleanup();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return rc;
}
