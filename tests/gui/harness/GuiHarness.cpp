/*
 * Drives the program's windows from inside its own process and reads back what they show. Waiting
 * goes through PumpUntil, which handles events on the calling thread, so painting, timers and
 * deferred deletions advance only while something pumps. ActivateEventLoop has to run first, or
 * native events stay unread. Mouse and key helpers inject input and then pump so that handlers can
 * run, while the tool and menu helpers call the handlers directly. The two recorder classes
 * install hooks in their constructors and clear them in their destructors.
 */
#include "tests/gui/harness/GuiHarness.h"

#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/filedlg.h>

#include <fcntl.h>
#include <spawn.h>

#include <cstdio>
#include <string>

#include <X11/Xlib.h>

#include "shell/AppPaths.h"
#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "ui/ShellHooks.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace fs = std::filesystem;

namespace gui_test {

void ActivateEventLoop() {
  // Built on the first call, once the toolkit runs, and kept for the rest of the process; later
  // calls make the same loop active again. It is never run, PumpOnce only dispatches from it.
  static wxGUIEventLoop* loop = new wxGUIEventLoop();
  wxEventLoopBase::SetActive(loop);
}

fs::path DataHome() { return AppPaths::DataDir(); }

fs::path ShotsDir() {
  const fs::path dir = VELMORA_GUI_SHOTS;
  // A failure to make the folder is not reported here; it shows up when a picture cannot be saved.
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

namespace {
void PumpOnce() {
  // Native events (painting, input, timers) come through the active loop; without one the
  // toolkit's Yield does nothing.
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    // Dispatch would block on an empty queue, so Pending is asked first. The limit of 1000 keeps a
    // window that produces events without end from holding the pass, so PumpUntil still gets to
    // check its deadline.
    for (int i = 0; i < 1000 && loop->Pending(); ++i) loop->Dispatch();
  }
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();  // deferred deletions of windows happen here
}
}  // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    PumpOnce();
    // The condition is tested after each pass and before the clock, so even a zero timeout handles
    // events once, and a condition met in the last pass still counts. A slow handler can stretch
    // the wait past the deadline.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Pump(std::chrono::milliseconds duration) {
  PumpUntil([] { return false; }, duration);
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   const fs::path& output, int keepFd) {
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  // These arrays point into the strings of argv and env, so env must be complete before the first
  // pointer is taken: growing it later could move the strings. Both arrays end with a null
  // pointer, as posix_spawn requires.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = output.empty() ? std::string("/dev/null") : output.string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in this order in the child. Descriptor 2 becomes a copy of the already opened
  // 1, so output and errors share one file position and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
  pid_t pid = -1;
  // argv must not be empty, and its first entry is used as a path without a search through PATH.
  // After a failure pid has no defined value, hence the reset to -1. The caller has to wait for a
  // started child.
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool ClickAt(wxWindow* window, const wxPoint& clientPoint) {
  if (!window || !window->IsShownOnScreen()) return false;
  wxUIActionSimulator sim;
  // The simulator works in screen coordinates. The pump after the move lets the window see the
  // pointer arrive before the button goes down.
  sim.MouseMove(window->ClientToScreen(clientPoint));
  Pump(std::chrono::milliseconds(30));
  sim.MouseClick();
  Pump(std::chrono::milliseconds(60));
  return true;
}

bool Click(wxWindow* window) {
  if (!window) return false;
  const wxSize size = window->GetClientSize();
  // Halves are rounded down: a client area of 101 x 40 is clicked at (50, 20).
  return ClickAt(window, wxPoint(size.x / 2, size.y / 2));
}

bool PressAndHold(wxWindow* window, std::chrono::milliseconds hold) {
  if (!window || !window->IsShownOnScreen()) return false;
  wxUIActionSimulator sim;
  const wxSize size = window->GetClientSize();
  sim.MouseMove(window->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
  Pump(std::chrono::milliseconds(30));
  sim.MouseDown();
  // Events are handled while the button is down, so timers started by the press can fire during
  // the hold.
  Pump(hold);
  sim.MouseUp();
  Pump(std::chrono::milliseconds(60));
  return true;
}

void PressKey(int key, int modifiers) {
  wxUIActionSimulator sim;
  sim.KeyDown(key, modifiers);
  Pump(std::chrono::milliseconds(40));
  sim.KeyUp(key, modifiers);
  Pump(std::chrono::milliseconds(60));
}

namespace {
// The X window of this process named title, below parent (a window manager puts its frame
// around the program's window).
Window FindClientWindow(Display* display, Window parent, const std::string& title) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  // XQueryTree lists children from bottom to top, so counting down tries the topmost window first.
  // A window's own title is compared before its descendants are searched, and the first exact
  // match ends the search.
  for (unsigned i = count; i-- > 0 && !found;) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found) found = FindClientWindow(display, children[i], title);
  }
  // The list belongs to the caller after XQueryTree, at each level of the recursion.
  if (children) XFree(children);
  return found;
}
}  // namespace

bool ClickCloseBox(wxWindow* topLevel) {
  if (!topLevel || !topLevel->IsShownOnScreen()) return false;
  // A connection of its own, so closing it leaves the toolkit's connection alone. Window ids are
  // valid across the whole server, which lets this one address the toolkit's window.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window window =
      FindClientWindow(display, DefaultRootWindow(display), topLevel->GetLabel().utf8_string());
  if (window) {
    // A WM_PROTOCOLS message carries 32-bit items: the protocol's atom first, then a timestamp.
    // With an empty event mask the server delivers it to the client that created the window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  }
  XCloseDisplay(display);
  Pump(std::chrono::milliseconds(60));
  // True means that the window was found and the request sent; its close handler may still have
  // refused.
  return window != 0;
}

bool SendToolCommand(wxToolBar* toolBar, int id) {
  // The tool is looked up first because the toolkit asserts when asked for the state of an unknown
  // id.
  if (!toolBar || !toolBar->FindById(id) || !toolBar->GetToolEnabled(id)) return false;
  wxCommandEvent event(wxEVT_TOOL, id);
  event.SetEventObject(toolBar);
  event.SetInt(0);
  // The handler runs inside this call, so a modal dialog it opens delays the return until that
  // dialog is answered.
  toolBar->ProcessWindowEvent(event);
  return true;
}

bool SendMenuCommand(wxFrame* frame, int id) {
  wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
  wxMenuItem* item = bar ? bar->FindItem(id) : nullptr;
  if (!item || !item->IsEnabled()) return false;
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(frame);
  frame->ProcessWindowEvent(event);
  return true;
}

namespace {
// Copies what one window's own surface shows into the picture at the window's place.
void BlitWindow(wxWindow* part, const wxPoint& partOrigin, const wxSize& size,
                const wxRect& picture, wxMemoryDC& memory) {
  if (size.x <= 0 || size.y <= 0) return;
  wxWindowDC source(part);
  // Screen positions become positions in the picture: with the picture at (100, 50), a part at
  // (104, 90) lands at (4, 40).
  memory.Blit(partOrigin.x - picture.x, partOrigin.y - picture.y, size.x, size.y, &source, 0, 0);
}
}  // namespace

wxImage WindowPixels(wxWindow* window) {
  if (!window || !window->IsShownOnScreen()) return wxImage();
  window->Raise();
  window->Refresh();
  window->Update();
  Pump(std::chrono::milliseconds(150));
  const wxRect rect = window->GetScreenRect();
  if (rect.IsEmpty()) return wxImage();
  // Without a window manager a grab of the whole screen may show what was drawn there before
  // (another picture's window): read each window's own surface instead. A window's surface
  // holds its children; a frame's menu, tool and status bars live beside its client surface.
  wxBitmap bitmap(rect.width, rect.height, 24);
  {
    // The inner block ends the DC before ConvertToImage, so the bitmap is no longer selected into
    // it when it is read. Places no surface covers stay black.
    wxMemoryDC memory(bitmap);
    memory.SetBackground(*wxBLACK_BRUSH);
    memory.Clear();
    const wxRect client(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    BlitWindow(window, client.GetPosition(), client.GetSize(), rect, memory);
    // A frame's bars may also be among its children; the set keeps each window once. Bars the
    // frame does not have enter as null and are skipped in the loop.
    std::set<wxWindow*> bars;
    if (auto* frame = dynamic_cast<wxFrame*>(window)) {
      bars.insert(frame->GetMenuBar());
      bars.insert(frame->GetToolBar());
      bars.insert(frame->GetStatusBar());
    }
    for (wxWindow* child : window->GetChildren()) bars.insert(child);
    for (wxWindow* bar : bars) {
      if (!bar || bar->IsTopLevel() || !bar->IsShownOnScreen()) continue;
      const wxRect place = bar->GetScreenRect();
      // A part wholly inside the client area already came with the client surface.
      if (client.Contains(place)) continue;
      BlitWindow(bar, place.GetPosition(), place.GetSize(), rect, memory);
    }
  }
  return bitmap.ConvertToImage();
}

fs::path SaveScreenshot(wxWindow* window, const wxString& name, const fs::path& dir) {
  const wxImage shot = WindowPixels(window);
  if (!shot.IsOk()) return {};
  const fs::path folder = dir.empty() ? ShotsDir() : dir;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path path = folder / (name.utf8_string() + ".png");
  if (!shot.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG)) return {};
  return path;
}

int CountColours(const wxImage& image, int limit) {
  std::set<unsigned> colours;
  const unsigned char* p = image.GetData();
  const long n = static_cast<long>(image.GetWidth()) * image.GetHeight();
  // The data holds three bytes per pixel, packed into one number: 200, 60, 60 becomes 0xC83C3C.
  // Counting stops at the limit, so a result equal to it means at least that many colours. The
  // image must be valid.
  for (long i = 0; i < n && static_cast<int>(colours.size()) < limit; ++i, p += 3)
    colours.insert((unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]);
  return static_cast<int>(colours.size());
}

CVelmoraFrame* CreateMainFrame() {
  auto* frame = new CVelmoraFrame(nullptr, ID_MAIN_FRAME, "Velmora Software--Beta test",
                                  wxDefaultPosition, wxSize(1100, 820),
                                  wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN | wxMAXIMIZE,
                                  "Main Frame");
  frame->Show(true);
  PumpUntil([frame] { return frame->IsShownOnScreen(); });
  Pump(std::chrono::milliseconds(100));
  return frame;
}

void DestroyWindowAndWait(wxWindow* window) {
  if (!window) return;
  wxWindowID id = window->GetId();
  (void)id;
  bool gone = false;
  window->Bind(wxEVT_DESTROY, [&gone, window](wxWindowDestroyEvent& e) {
    // Destroy events of child windows travel up to this handler too, so only the window's own
    // event counts.
    if (e.GetEventObject() == window) gone = true;
    e.Skip();
  });
  window->Hide();
  // A top-level window is only queued for deletion here and goes during idle processing, which is
  // why pumping has to follow. A timeout is printed, not returned.
  window->Destroy();
  if (!PumpUntil([&gone] { return gone; }))
    std::fprintf(stderr, "%s: not destroyed in time\n", window->GetName().utf8_string().c_str());
  Pump(std::chrono::milliseconds(20));
}

FileDialogAnswers::FileDialogAnswers(std::vector<wxArrayString> answers)
    : m_answers(std::move(answers)) {
  // The hook holds this object's address, so the object must stay in place while it is installed.
  ui::SetFileDialogHook([this](wxFileDialog& dialog) {
    asked.push_back(dialog.GetMessage());
    folders.push_back(dialog.GetDirectory());
    wildcards.push_back(dialog.GetWildcard());
    filters.push_back(dialog.GetFilterIndex());
    ui::FileDialogAnswer answer;
    // Each dialog uses up one entry. With the answers {a.png} and {}, the first dialog gets a.png
    // and the second is cancelled, as is each one after the list runs out; all of them are still
    // recorded.
    if (m_next < m_answers.size() && !m_answers[m_next].IsEmpty()) {
      answer.id = wxID_OK;
      answer.paths = m_answers[m_next];
    }
    ++m_next;
    return answer;
  });
}

// An empty function removes the hook and does not bring back an earlier one, so two such objects
// should not overlap.
FileDialogAnswers::~FileDialogAnswers() { ui::SetFileDialogHook({}); }

DesktopRecorder::DesktopRecorder() {
  ui::SetBrowserHook([this](const wxString& url) {
    urls.push_back(url);
    return true;
  });
  ui::SetFolderOpenerHook([this](const wxString& folder) {
    folders.push_back(folder);
    return true;
  });
}

DesktopRecorder::~DesktopRecorder() {
  // Both hooks hold this object's address and have to go before its lists do.
  ui::SetBrowserHook({});
  ui::SetFolderOpenerHook({});
}

}  // namespace gui_test
