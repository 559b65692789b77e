// A display of the test's own with a window manager on it (Xvfb and openbox), for what only a
// window manager decides: which window is on top and which has the focus. Programs started
// with Environment() appear there; Windows() and Active() say what the manager shows.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace gui_test {

class PrivateDesktop {
 public:
  // Starts both; Ready() is false when either is missing or does not come up.
  PrivateDesktop();
  ~PrivateDesktop();
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  bool Ready() const { return m_display != nullptr; }
  // "DISPLAY=:<n>" for a program to start there.
  std::string Environment() const { return "DISPLAY=" + m_name; }

  struct ClientWindow {
    unsigned long id = 0;
    std::string title;
  };
  // The managed windows from the bottom of the stack to its top.
  std::vector<ClientWindow> Windows() const;
  // The window the manager made active (0 when none), and whether the keyboard focus is in it.
  unsigned long Active() const;
  bool HasFocus(unsigned long window) const;

 private:
  std::string m_name;
  pid_t m_server = -1;
  pid_t m_manager = -1;
  void* m_display = nullptr;  // the Xlib connection
};

}  // namespace gui_test
