/*
 * Runs an X server and a window manager as child processes and reads the manager's state from root
 * window properties over one Xlib connection. The steps depend on each other: the server reports
 * its display number, the connection opens, the manager starts on that display, and the connection
 * is kept once the manager has announced itself. When a step fails the connection stays null, so
 * the queries answer empty, 0 or false, while the destructor still stops what was started.
 */
#include "tests/gui/harness/PrivateDesktop.h"

#include "tests/gui/harness/GuiHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gui_test {

namespace {

Display* X(void* display) { return static_cast<Display*>(display); }

void Stop(pid_t pid) {
  // A child that was not started is -1, and kill() with -1 or 0 would signal many processes
  // instead of one.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // Waits about 2 s at most (100 times 20 ms). Once this loop has reaped the child, the next
  // waitpid gives -1 rather than 0, so SIGKILL goes just to a child still running.
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

std::vector<unsigned long> WindowList(Display* display, const char* property) {
  std::vector<unsigned long> out;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False),
                         0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    // Xlib delivers format 32 items as longs, 8 bytes each on 64-bit Linux, so they must not be
    // read as 32-bit integers.
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    out.assign(ids, ids + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

PrivateDesktop::PrivateDesktop() {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0) return;
  // The server picks a free display number and writes it to the descriptor.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  m_server = StartProgram({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                    "tcp"},
                          {}, {}, fds[1]);
  // With this copy left open, the read below would not see end of file when the server exits
  // without answering.
  close(fds[1]);
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  char c = 0;
  while (m_server > 0 && poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (number.empty()) return;
  m_name = ":" + number;
  Display* display = XOpenDisplay(m_name.c_str());
  if (!display) return;
  m_manager = StartProgram({"/usr/bin/openbox"}, {Environment()});
  // The manager is up once it announces itself on the root window.
  for (int i = 0; i < 250; ++i) {
    if (!WindowList(display, "_NET_SUPPORTING_WM_CHECK").empty()) {
      m_display = display;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(display);
}

PrivateDesktop::~PrivateDesktop() {
  // Closed while the server still runs: when the connection is lost, Xlib's default handler ends
  // the whole process.
  if (m_display) XCloseDisplay(X(m_display));
  Stop(m_manager);
  Stop(m_server);
}

std::vector<PrivateDesktop::ClientWindow> PrivateDesktop::Windows() const {
  std::vector<ClientWindow> out;
  if (!m_display) return out;
  for (unsigned long id : WindowList(X(m_display), "_NET_CLIENT_LIST_STACKING")) {
    char* name = nullptr;
    ClientWindow w;
    w.id = id;
    if (XFetchName(X(m_display), id, &name) && name) {
      w.title = name;
      XFree(name);
    }
    out.push_back(w);
  }
  return out;
}

unsigned long PrivateDesktop::Active() const {
  if (!m_display) return 0;
  const std::vector<unsigned long> active = WindowList(X(m_display), "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : active[0];
}

bool PrivateDesktop::HasFocus(unsigned long window) const {
  if (!m_display || !window) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(X(m_display), &focus, &revert);
  // The focus may sit on a window inside the client's.
  while (focus && focus != PointerRoot) {
    if (focus == window) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(X(m_display), focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // A child of the root is the outermost window, so no ancestor is left to match.
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

}  // namespace gui_test
