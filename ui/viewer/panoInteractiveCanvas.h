// The panorama viewer the user handles: drags, wheel and keys turn the view through a timer,
// with optional inertia; it also keeps, edits, shows and previews a tour's view limits.
#pragma once

#include <wx/timer.h>

#include "ui/viewer/StepLimiter.h"
#include "ui/viewer/ViewLimits.h"
#include "ui/viewer/ViewerMotion.h"
#include "ui/viewer/WheelZoom.h"
#include "ui/viewer/panoCanvas.h"

class panoInteractiveCanvas : public panoCanvas {
 public:
  panoInteractiveCanvas(wxWindow* parent, wxGLContext* shared, wxWindowID id,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  // 0 pan minimum, 1 pan maximum, 2 tilt minimum, 3 tilt maximum: set by the next left click.
  void SetLimitMode(int mode);
  int GetLimitMode() const { return m_limitMode; }
  void ShowLimits(bool show);
  void ResetLimits();
  // Centres the view between the limits and from then on keeps the window inside them.
  void SetPreviewMode(bool on);
  bool IsMoving() const;
  // The start view, at rest: what a new panorama opens with, as after a fresh start. The
  // limits and their modes stay.
  void ResetView();
  bool IsTimerRunning() const { return m_timer.IsRunning(); }

  // Settings the owner may change right after construction.
  bool m_inertia = true;
  int m_timerInterval = 10;  // milliseconds
  // Read by the publish dialog; kLimitUnset (6000) marks an entry that is not set.
  ViewLimits m_limits;

  // One timer tick: what the timer's notification runs.
  void OnTimer(wxTimerEvent& event);

 protected:
  void DrawOverlays() override;

 private:
  static constexpr int kTimerId = 1;

  void OnMouse(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);

  void ApplyMotion(double dyaw, double dpitch, double dfov);
  void SetLimitAtPoint(int x, int y);
  void DrawLimitCircle(double angle, float red, float green, float blue, bool meridian);
  void DrawLimits();
  void DrawCrosshair();
  void StartTimer();
  void ClearInput();
  MotionInput Input() const;

  bool m_leftDrag = false;
  bool m_rightDrag = false;
  bool m_keys[kKeyCount] = {};
  bool m_commaLatch = false;
  wxPoint m_press;
  wxPoint m_dragOffset;
  wxPoint m_lastMouse;
  wxTimer m_timer;
  int m_limitMode = kLimitModeNone;
  bool m_showLimits = false;
  bool m_previewMode = false;
  WheelZoom m_wheel;
  Bounce m_bounce;
  Velocity m_velocity;

  wxDECLARE_EVENT_TABLE();
};
