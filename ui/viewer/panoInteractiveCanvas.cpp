/*
 * Lets the user turn and zoom the panorama and place view limits on it. Mouse and key handlers
 * record drags and held keys and start the timer; each tick turns that state into velocities,
 * moves the view through ApplyMotion and lets the motion settle, until no button is held and the
 * velocity is zero. The wheel goes to ApplyMotion directly. While a limit mode is armed, releasing
 * the left button stores the direction under the mouse, and the overlays are drawn from the same
 * limits that preview mode enforces.
 */
#include "ui/viewer/panoInteractiveCanvas.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// The flag a key drives, or -1.
int KeyFlag(const wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  const wxChar ch = event.GetUnicodeKey();
  // Plus and minus are looked for in both codes, since either one may carry the character.
  if (code == '+' || ch == '+' || code == WXK_NUMPAD_ADD) return kKeyZoomIn;
  if (code == '-' || ch == '-' || code == WXK_NUMPAD_SUBTRACT) return kKeyZoomOut;
  switch (code) {
    case WXK_LEFT: case WXK_NUMPAD_LEFT: return kKeyLeft;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return kKeyRight;
    case WXK_UP: case WXK_NUMPAD_UP: return kKeyUp;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: return kKeyDown;
    default: return -1;
  }
}

bool IsComma(const wxKeyEvent& event) {
  return event.GetKeyCode() == ',' || event.GetUnicodeKey() == ',';
}

}  // namespace

wxBEGIN_EVENT_TABLE(panoInteractiveCanvas, panoCanvas)
  EVT_TIMER(panoInteractiveCanvas::kTimerId, panoInteractiveCanvas::OnTimer)
  EVT_MOUSE_EVENTS(panoInteractiveCanvas::OnMouse)
  EVT_KEY_DOWN(panoInteractiveCanvas::OnKeyDown)
  EVT_KEY_UP(panoInteractiveCanvas::OnKeyUp)
wxEND_EVENT_TABLE()

panoInteractiveCanvas::panoInteractiveCanvas(wxWindow* parent, wxGLContext* shared, wxWindowID id,
                                             const wxPoint& pos, const wxSize& size)
    : panoCanvas(parent, shared, id, pos, size), m_timer(this, kTimerId) {
  SetCursor(wxCursor(wxCURSOR_CROSS));
}

// Looks at held buttons and keys only; a view still coasting on inertia does not count as moving.
bool panoInteractiveCanvas::IsMoving() const {
  if (m_leftDrag || m_rightDrag) return true;
  for (bool k : m_keys)
    if (k) return true;
  return false;
}

void panoInteractiveCanvas::SetLimitMode(int mode) {
  m_limitMode = mode;
  Refresh(false);
}

void panoInteractiveCanvas::ShowLimits(bool show) {
  m_showLimits = show;
  Refresh(false);
}

void panoInteractiveCanvas::ResetLimits() {
  m_limitMode = kLimitModeNone;
  // Refresh only queues a paint, so the next frame already sees the limits reset below.
  Refresh(false);
  m_limits.Reset();
}

void panoInteractiveCanvas::SetPreviewMode(bool on) {
  m_previewMode = on;
  if (on) {
    // A direction blocked in an earlier preview must not stay blocked in this one. Switching
    // preview off leaves the view where it is.
    m_bounce = Bounce{};
    SetView(PreviewStartView(m_view, m_limits, m_geometry.aspect));
  }
  Refresh(false);
}

// Limits, limit mode, preview mode and the inertia setting are left as they are.
void panoInteractiveCanvas::ResetView() {
  // A turn still coasting or a button held would carry on into the new picture.
  m_timer.Stop();
  ClearInput();
  m_dragOffset = wxPoint();
  m_velocity = Velocity{};
  m_wheel = WheelZoom{};
  m_bounce = Bounce{};
  SetView(kStartView);
  Refresh(false);
}

void panoInteractiveCanvas::StartTimer() {
  // Starting a running timer would begin its interval anew, and repeated key events could then
  // keep pushing the tick back.
  if (!m_timer.IsRunning()) m_timer.Start(m_timerInterval, wxTIMER_CONTINUOUS);
}

void panoInteractiveCanvas::ClearInput() {
  m_leftDrag = m_rightDrag = false;
  for (bool& k : m_keys) k = false;
  m_commaLatch = false;
}

MotionInput panoInteractiveCanvas::Input() const {
  MotionInput in;
  in.leftDrag = m_leftDrag;
  in.rightDrag = m_rightDrag;
  // The offset outlives the release of the button; DriveVelocity reads it only while a drag flag
  // is set.
  in.dx = m_dragOffset.x;
  in.dy = m_dragOffset.y;
  for (int k = 0; k < kKeyCount; ++k) in.keys[k] = m_keys[k];
  in.inertia = m_inertia;
  return in;
}

void panoInteractiveCanvas::OnMouse(wxMouseEvent& event) {
  const wxPoint pos = event.GetPosition();
  // A release outside the window may not arrive here, so held buttons and keys are dropped on
  // leaving.
  if (event.Leaving()) ClearInput();
  // Key events only reach the window that has the focus.
  if (event.Entering()) SetFocus();
  if (event.LeftDown()) {
    m_leftDrag = true;
    // Both buttons share one press point. The offset computed further down is therefore 0 on the
    // press itself, and an old drag cannot leak into the new one.
    m_press = pos;
    StartTimer();
  } else if (event.LeftUp()) {
    m_leftDrag = false;
    if (m_limitMode != kLimitModeNone) SetLimitAtPoint(pos.x, pos.y);
  } else if (event.RightDown()) {
    m_rightDrag = true;
    m_press = pos;
    StartTimer();
  } else if (event.RightUp()) {
    m_rightDrag = false;
  }
  // The cross-hair follows the mouse while a limit is being placed, dragging or not.
  if (m_limitMode != kLimitModeNone && (IsMoving() || event.Moving())) Refresh(false);
  if (m_leftDrag || m_rightDrag) m_dragOffset = pos - m_press;
  // Only the vertical wheel zooms; a sideways scroll is not a zoom.
  const bool vertical = event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL;
  // Runs for every mouse event, with rotation 0 when it is not a vertical wheel turn, so waiting
  // notches are paid out too: 240 at a delta of 120 zooms one notch now and one on the next event.
  const double step = m_wheel.Feed(vertical ? event.GetWheelRotation() : 0, event.GetWheelDelta(), m_view.fov);
  if (step != 0) {
    ApplyMotion(0, 0, step);
    Refresh(false);
  }
  // The repaints queued above run after this handler, so the cross-hair is drawn at this position.
  m_lastMouse = pos;
}

void panoInteractiveCanvas::OnKeyDown(wxKeyEvent& event) {
  const int flag = KeyFlag(event);
  const bool comma = IsComma(event);
  if (flag >= 0) m_keys[flag] = true;
  // The latch makes one press toggle inertia once, although a held key sends repeated key-down
  // events.
  if (comma && !m_commaLatch) {
    m_inertia = !m_inertia;
    m_commaLatch = true;
  }
  StartTimer();
  // Keys the viewer uses are consumed: passed on, GTK would move the focus on an arrow key.
  if (flag < 0 && !comma) event.Skip();
}

void panoInteractiveCanvas::OnKeyUp(wxKeyEvent& event) {
  const int flag = KeyFlag(event);
  if (flag >= 0) m_keys[flag] = false;
  if (IsComma(event)) m_commaLatch = false;
  event.Skip();
}

void panoInteractiveCanvas::OnTimer(wxTimerEvent&) {
  const double dt = m_timerInterval / 1000.0;
  const MotionInput in = Input();
  Velocity v = DriveVelocity(m_velocity, in, m_view.fov, m_geometry, dt);
  // Velocities are per second. At fov 50 and aspect 1.5 the right key gives 1.5 / dt, so the view
  // turns 1.5 degrees per tick whatever the interval.
  ApplyMotion(v.pan * dt, v.tilt * dt, v.fov * dt);
  Refresh(false);
  // Settled after the step, because the threshold depends on the fov that the step may just have
  // changed.
  v = SettleVelocity(v, in, m_view.fov);
  // A drag held still keeps the timer running, so moving the mouse again takes effect on the next
  // tick.
  if (!in.leftDrag && !in.rightDrag && v.IsZero()) m_timer.Stop();
  m_velocity = v;
}

// Ticks and the wheel both pass through here, so both obey the same limits.
void panoInteractiveCanvas::ApplyMotion(double dyaw, double dpitch, double dfov) {
  ViewAngles step{dyaw, dpitch, dfov};
  if (m_previewMode) step = LimitStepToTour(m_geometry, m_view, step, m_limits, m_bounce);
  // Also in preview mode: limits that are not set must not let the view turn over a pole or
  // open the field to 180 degrees and beyond.
  step = LimitStepToSphere(m_view, step, m_geometry.aspect);
  Rotate(step.yaw, step.pitch, step.fov);
}

void panoInteractiveCanvas::SetLimitAtPoint(int x, int y) {
  const auto ray = ScreenToYawPitch(x, y, ViewAngles{});
  if (!ray) return;  // no size yet: the click cannot be placed, the mode stays armed
  m_limits.SetFromDirection(m_limitMode, *ray);
  // The mode ends whether or not the direction was accepted; a refused tilt limit keeps its former
  // value.
  m_limitMode = kLimitModeNone;
  Refresh(false);
}

void panoInteractiveCanvas::DrawLimitCircle(double angle, float red, float green, float blue, bool meridian) {
  // Blending stays off, so the lines are opaque.
  glColor4f(red, green, blue, 0.2f);
  // A meridian runs from pole to pole at this angle; otherwise the angle is measured from the top
  // pole, so 90 draws the horizon with y = cos(a) = 0.
  const double a = angle * M_PI / 180;
  const float step = static_cast<float>(M_PI / 64);
  if (meridian) {
    glBegin(GL_LINE_STRIP);
    for (float t = 0; t <= static_cast<float>(M_PI); t += step)
      glVertex3d(std::sin(t) * std::sin(a), std::cos(t), -std::sin(t) * std::cos(a));
  } else {
    glBegin(GL_LINE_LOOP);
    for (float t = 0; t <= static_cast<float>(2 * M_PI); t += step)
      glVertex3d(std::sin(t) * std::sin(a), std::cos(a), -std::cos(t) * std::sin(a));
  }
  glEnd();
}

void panoInteractiveCanvas::DrawLimits() {
  const ViewLimits& l = m_limits;
  // The shifts undo PanOfDirection and TiltOfDirection: pan 0 becomes -180, which points along +z
  // like yaw 0, and tilt 0 becomes 90, the horizon.
  if (l.pan.minimum != kLimitUnset) DrawLimitCircle(l.pan.minimum - 180, 1, 0, 0, true);
  if (l.pan.maximum != kLimitUnset) DrawLimitCircle(l.pan.maximum - 180, 0, 1, 0, true);
  if (l.tilt.minimum != kLimitUnset) DrawLimitCircle(l.tilt.minimum + 90, 1, 0, 0, false);
  if (l.tilt.maximum != kLimitUnset) DrawLimitCircle(l.tilt.maximum + 90, 0, 1, 0, false);
}

void panoInteractiveCanvas::DrawCrosshair() {
  const auto r = ScreenToYawPitch(m_lastMouse.x, m_lastMouse.y, ViewAngles{});
  if (!r) return;
  // The ray's angles are already in the form DrawLimitCircle takes, so no shift is needed.
  DrawLimitCircle(r->yaw, 1, 1, 1, true);
  DrawLimitCircle(r->pitch, 1, 1, 1, false);
}

void panoInteractiveCanvas::DrawOverlays() {
  if (m_limitMode != kLimitModeNone) DrawCrosshair();
  if (m_showLimits) DrawLimits();
}
