// A flat push button that shows a picture, with a second picture for the disabled state and
// an optional one while the pointer is over it or it is pressed. It sends wxEVT_BUTTON with
// its id; with FLAT_BUTTON_REPEAT it repeats the click while held (first repeat after 400 ms,
// then every 200 ms); with FLAT_BUTTON_FOCUSABLE Tab reaches it and Space or Return click it.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/timer.h>

enum FlatBitmapButtonStyle {
  FLAT_BUTTON_REPEAT = 0x0001,
  FLAT_BUTTON_FOCUSABLE = 0x0002,
};

class FlatBitmapButton : public wxControl {
 public:
  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 200;

  FlatBitmapButton() = default;
  FlatBitmapButton(wxWindow* parent, wxWindowID id, const wxBitmap& normal,
                   const wxBitmap& disabled, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long buttonStyle = 0,
                   const wxString& name = "wxCustomButton") {
    Create(parent, id, normal, disabled, pos, size, buttonStyle, name);
  }
  bool Create(wxWindow* parent, wxWindowID id, const wxBitmap& normal, const wxBitmap& disabled,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long buttonStyle = 0, const wxString& name = "wxCustomButton");

  // An invalid disabled picture falls back to a greyed copy of the normal one.
  void SetBitmaps(const wxBitmap& normal, const wxBitmap& disabled);
  const wxBitmap& GetNormalBitmap() const { return m_normal; }
  const wxBitmap& GetDisabledBitmap() const { return m_disabled; }
  // Shown under the pointer and while pressed; invalid: the normal picture.
  void SetSelectedBitmap(const wxBitmap& selected);
  const wxBitmap& GetSelectedBitmap() const { return m_selected; }
  bool IsRepeating() const { return (m_buttonStyle & FLAT_BUTTON_REPEAT) != 0; }

  bool AcceptsFocus() const override { return (m_buttonStyle & FLAT_BUTTON_FOCUSABLE) != 0; }
  bool Enable(bool enable = true) override;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnFocusChange(wxFocusEvent& event);
  void SendClick();
  void EndPress();

  wxBitmap m_normal;
  wxBitmap m_disabled;
  wxBitmap m_selected;
  long m_buttonStyle = 0;
  bool m_pressed = false;
  bool m_hover = false;
  bool m_repeated = false;
  wxTimer m_repeatTimer;
};
