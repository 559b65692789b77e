/*
 * Draws a borderless bitmap button and turns mouse, timer and key input into ordinary button
 * events. A press starts in OnLeftDown and ends in EndPress, whether through release, lost capture
 * or disabling. With the repeat style a one-shot timer, restarted after each tick, sends clicks
 * while the button is held. The handlers share the pressed, repeated and hover flags, and painting
 * reads the pressed and hover ones.
 */
#include "ui/FlatBitmapButton.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace {
constexpr int kPadding = 3;
}

bool FlatBitmapButton::Create(wxWindow* parent, wxWindowID id, const wxBitmap& normal,
                              const wxBitmap& disabled, const wxPoint& pos, const wxSize& size,
                              long buttonStyle, const wxString& name) {
  if (!wxControl::Create(parent, id, pos, size, wxBORDER_NONE, wxDefaultValidator, name))
    return false;
  m_buttonStyle = buttonStyle;
  // Required by the buffered paint DC used in OnPaint, which draws the whole background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBitmaps(normal, disabled);
  m_repeatTimer.SetOwner(this);
  Bind(wxEVT_PAINT, &FlatBitmapButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &FlatBitmapButton::OnLeftDown, this);
  // The second of two quick presses arrives as a double click, so without this binding fast
  // clicking would lose every other click.
  Bind(wxEVT_LEFT_DCLICK, &FlatBitmapButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &FlatBitmapButton::OnLeftUp, this);
  Bind(wxEVT_ENTER_WINDOW, &FlatBitmapButton::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &FlatBitmapButton::OnLeave, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &FlatBitmapButton::OnCaptureLost, this);
  Bind(wxEVT_TIMER, &FlatBitmapButton::OnTimer, this);
  Bind(wxEVT_KEY_DOWN, &FlatBitmapButton::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, &FlatBitmapButton::OnFocusChange, this);
  Bind(wxEVT_KILL_FOCUS, &FlatBitmapButton::OnFocusChange, this);
  // Comes after SetBitmaps, because the best size is worked out from the normal bitmap.
  SetInitialSize(size);
  return true;
}

// Without a valid disabled bitmap, a greyed one is made from the normal one. The cached best size
// is dropped because the new bitmap may differ in size.
void FlatBitmapButton::SetBitmaps(const wxBitmap& normal, const wxBitmap& disabled) {
  m_normal = normal;
  if (disabled.IsOk())
    m_disabled = disabled;
  else if (normal.IsOk())
    m_disabled = wxBitmap(normal.ConvertToImage().ConvertToDisabled());
  else
    m_disabled = wxBitmap();
  InvalidateBestSize();
  Refresh();
}

void FlatBitmapButton::SetSelectedBitmap(const wxBitmap& selected) {
  m_selected = selected;
  Refresh();
}

bool FlatBitmapButton::Enable(bool enable) {
  // Ends a press in progress first, so the timer stops, the mouse is released and the later
  // button-up sends no click.
  if (!enable) EndPress();
  const bool changed = wxControl::Enable(enable);
  Refresh();
  return changed;
}

wxSize FlatBitmapButton::DoGetBestSize() const {
  wxSize size = m_normal.IsOk() ? m_normal.GetSize() : wxSize(16, 16);
  // Padding counts on both sides: a 24 by 24 bitmap asks for 30 by 30, and a missing one for 22 by
  // 22.
  return size + wxSize(2 * kPadding, 2 * kPadding);
}

void FlatBitmapButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour()
                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  const bool enabled = IsEnabled();
  if (enabled && (m_hover || m_pressed)) {
    // Flat: a frame only while the pointer is over the button.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(m_pressed ? wxSYS_COLOUR_BTNSHADOW
                                                              : wxSYS_COLOUR_BTNHIGHLIGHT)));
    dc.DrawRectangle(wxPoint(0, 0), client);
  }
  const bool selected = enabled && (m_hover || m_pressed) && m_selected.IsOk();
  // The disabled picture wins over the others; the selected one appears only under the pointer or
  // during a press, and only if one was set.
  const wxBitmap& bmp = !enabled ? m_disabled : selected ? m_selected : m_normal;
  if (bmp.IsOk()) {
    // Moves the picture one pixel down and right while pressed. In a 30 pixel wide button a 24
    // pixel bitmap starts at 3, or at 4 when pressed.
    const int shift = (enabled && m_pressed) ? 1 : 0;
    dc.DrawBitmap(bmp, (client.x - bmp.GetWidth()) / 2 + shift,
                  (client.y - bmp.GetHeight()) / 2 + shift, true);
  }
  if (HasFocus()) {
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), 1, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxPoint(1, 1), client - wxSize(2, 2));
  }
}

void FlatBitmapButton::OnLeftDown(wxMouseEvent&) {
  if (!IsEnabled() || m_pressed) return;
  m_pressed = true;
  m_repeated = false;
  // Capturing the mouse makes the release arrive here even when the pointer has left the button.
  if (!HasCapture()) CaptureMouse();
  if (IsRepeating()) m_repeatTimer.StartOnce(kFirstRepeatMs);
  Refresh();
}

void FlatBitmapButton::OnLeftUp(wxMouseEvent& event) {
  if (!m_pressed) return;
  const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
  const bool repeated = m_repeated;
  // The press is closed before the click goes out, so a handler that opens a dialog does not run
  // with the mouse captured or the timer going.
  EndPress();
  // A hold that already repeated has delivered its clicks.
  if (inside && !repeated) SendClick();
}

void FlatBitmapButton::OnEnter(wxMouseEvent&) {
  m_hover = true;
  Refresh();
}

void FlatBitmapButton::OnLeave(wxMouseEvent&) {
  m_hover = false;
  Refresh();
}

void FlatBitmapButton::OnCaptureLost(wxMouseCaptureLostEvent&) { EndPress(); }

void FlatBitmapButton::OnTimer(wxTimerEvent&) {
  // Ignores a tick that arrives after the press has ended.
  if (!m_pressed || !IsEnabled()) return;
  m_repeated = true;
  // Restarted before the click, so a handler that disables the button can still stop it through
  // EndPress. Started afterwards, it would run on for a press that is over.
  m_repeatTimer.StartOnce(kRepeatMs);
  SendClick();
}

void FlatBitmapButton::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (IsEnabled() && AcceptsFocus() &&
      (key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
    // Keys click on key down and bypass the pressed state, so holding one relies on the keyboard's
    // own repeat, not on the timer.
    SendClick();
    return;
  }
  // Tab and the rest belong to the dialog.
  event.Skip();
}

void FlatBitmapButton::OnFocusChange(wxFocusEvent& event) {
  Refresh();
  event.Skip();
}

void FlatBitmapButton::SendClick() {
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  ProcessWindowEvent(event);
}

// May be called with no press active: each step tests its state or does no harm. The capture test
// matters because releasing a mouse that is not captured is an error in wxWidgets, and after a
// lost capture it is already gone.
void FlatBitmapButton::EndPress() {
  m_repeatTimer.Stop();
  if (HasCapture()) ReleaseMouse();
  if (m_pressed) {
    m_pressed = false;
    Refresh();
  }
}
