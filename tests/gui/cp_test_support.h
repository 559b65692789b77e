// Shared by the control-point page's window tests: the toolkit started once (when no test
// main has done it), event flushing, and mouse events handed to a window as the toolkit would.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/window.h>

namespace cp_test {

inline void StartToolkit() {
  if (!wxTheApp) {
    static int argc = 1;
    static char name[] = "cp_test";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
    wxTheApp->CallOnInit();
  }
  wxInitAllImageHandlers();
}

inline void Flush() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

inline void Mouse(wxWindow* window, wxEventType type, wxPoint at, bool leftDown = false,
                  bool shift = false) {
  wxMouseEvent e(type);
  e.SetPosition(at);
  e.m_leftDown = leftDown;
  e.SetShiftDown(shift);
  e.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(e);
}

// A press, optional moves and a release.
inline void Drag(wxWindow* window, std::initializer_list<wxPoint> path) {
  const wxPoint* p = path.begin();
  Mouse(window, wxEVT_LEFT_DOWN, *p, true);
  for (++p; p != path.end(); ++p) Mouse(window, wxEVT_MOTION, *p, true);
  Mouse(window, wxEVT_LEFT_UP, *(path.end() - 1), false);
}

inline void Click(wxWindow* window, wxPoint at) { Drag(window, {at}); }

}  // namespace cp_test
