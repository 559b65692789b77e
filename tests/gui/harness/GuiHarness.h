// Helpers of the GUI tests: event pumping, clicks through the X server, commands sent only
// while their tool or item is enabled, answers for file dialogs, the browser and the folder
// opener, and screenshots. Modal message boxes are answered with wxTEST_DIALOG (wx/testing.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/image.h>
#include <wx/string.h>

class wxWindow;
class wxFrame;
class wxToolBar;
class CVelmoraFrame;

namespace gui_test {

// Makes a GUI event loop the active one, so that pumping sees native events; the mains call it
// once the toolkit has started.
void ActivateEventLoop();

// The private writable folder ($VELMORA_HOME) of this test process.
std::filesystem::path DataHome();
// "build/gui-shots", made on first use.
std::filesystem::path ShotsDir();

// Handles events (posted, native, timers, idle) until the condition holds; false on timeout.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Handles events for the given time.
void Pump(std::chrono::milliseconds duration = std::chrono::milliseconds(100));

// Starts a program from its argument vector (no shell) with the extra environment entries in
// front of this process's, so that they win; its output and errors go to output (nowhere when
// empty) and, when keepFd >= 0, that descriptor becomes its descriptor 3. -1 when it cannot
// start.
pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   const std::filesystem::path& output = {}, int keepFd = -1);

// Moves the pointer to the window's centre (or a client point) and clicks there, through the
// X server as a user would. False when the window is not shown.
bool Click(wxWindow* window);
bool ClickAt(wxWindow* window, const wxPoint& clientPoint);
// Presses the left button on the window, holds it for the time and lets go.
bool PressAndHold(wxWindow* window, std::chrono::milliseconds hold);

// Presses and lets go of the key with the modifiers (wxMOD_CONTROL ...) through the X server, as
// the user's keyboard would: the window with the focus sees it first.
void PressKey(int key, int modifiers = 0);

// Asks the window to close as a window manager does for its close box: WM_DELETE_WINDOW
// through the X server. False when the window is not on screen.
bool ClickCloseBox(wxWindow* topLevel);

// Sends the tool's command as a click would, but only while the tool is enabled; the answer
// says whether it was sent.
bool SendToolCommand(wxToolBar* toolBar, int id);
// The same for a menu item of the frame's menu bar.
bool SendMenuCommand(wxFrame* frame, int id);

// What the window shows on screen (its own surface and its children's), as it is drawn there;
// invalid when it is not shown.
wxImage WindowPixels(wxWindow* window);
// Writes a PNG of what the window shows on screen into dir (default ShotsDir()) as
// name + ".png"; returns the path, empty on failure.
std::filesystem::path SaveScreenshot(wxWindow* window, const wxString& name,
                                     const std::filesystem::path& dir = {});
// Number of distinct colours, counting up to the limit.
int CountColours(const wxImage& image, int limit = 1000);

// The program's main frame as the application object builds it, shown; DestroyFrame removes
// it without the close question and waits until it is gone.
CVelmoraFrame* CreateMainFrame();
void DestroyWindowAndWait(wxWindow* window);

// While it lives, file dialogs are answered with the paths (wxID_OK) or cancelled (empty
// list); the dialogs' messages are recorded.
class FileDialogAnswers {
 public:
  explicit FileDialogAnswers(std::vector<wxArrayString> answers);
  ~FileDialogAnswers();
  std::vector<wxString> asked;    // the dialogs' messages, in order
  std::vector<wxString> folders;  // the folders they opened in
  std::vector<wxString> wildcards;  // their filter lists
  std::vector<int> filters;         // the filter each opened on

 private:
  std::vector<wxArrayString> m_answers;
  std::size_t m_next = 0;
};

// While it lives, pages for the browser and folders for the file manager are recorded, not
// opened.
class DesktopRecorder {
 public:
  DesktopRecorder();
  ~DesktopRecorder();
  std::vector<wxString> urls;
  std::vector<wxString> folders;
};

}  // namespace gui_test
