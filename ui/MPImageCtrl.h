// The image canvas on each side of the control-point editor: one photo with the editor's zoom
// and pan, its control points as numbered labels with a cross, selection and dragging of a
// point, placing a new one, and a magnifier beside the mouse. It knows nothing of the project:
// the editor hands it plain points and listens to the CPEvents it raises.
#pragma once

#include "ui/Canvas2DBase.h"

#include <wx/colour.h>

#include <vector>

class MPImageCtrl : public Canvas2DBase {
 public:
  enum State { kIdle = 1, kSelected = 2, kNewPoint = 3 };
  static constexpr int kMagnifierSize = 100;
  static constexpr int kMagnifierSource = 25;

  MPImageCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  void SetPoints(const std::vector<wxRealPoint>& points);
  const std::vector<wxRealPoint>& GetPoints() const { return m_points; }
  void SelectPoint(int n);
  // Centres the view on the point when it lies outside the window.
  void ShowPoint(const wxRealPoint& point);
  wxRealPoint GetNewPoint() const { return m_newPoint; }
  void ScrollToOffset(const wxRealPoint& offset, bool notify);
  void ResetState() { m_state = kIdle; }
  void Deselect();

  // The point under the window point w (image point p): a label box, latest drawn first, else
  // the first point within 3 window pixels; -1 for none.
  using Canvas2DBase::HitTest;
  int HitTest(const wxPoint& w, const wxRealPoint& p) const;

  // Draws everything the window shows into dc (the paint routine's work).
  void Render(wxDC& dc);

  int GetState() const { return m_state; }
  int GetSelected() const { return m_selected; }
  bool IsMouseInside() const { return m_mouseInside; }
  wxRealPoint GetFocusPosition() const { return m_focus; }
  const std::vector<wxRect>& GetLabelBoxes() const { return m_labelBoxes; }
  // Where the magnifier was drawn by the last paint; empty when it was not.
  wxRect GetMagnifierRect() const { return m_magnifierRect; }
  const wxImage& GetMagnifiedImage() const { return m_magnified; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void OnEnterWindow(wxMouseEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  // The end of a press: reports the move or the new point (release: the point of mode 5).
  void FinishPress(const wxRealPoint& release);

  void SendEvent(class CPEvent& event);
  wxRect DrawPoint(wxDC& dc, const wxRealPoint& point, int n);
  void UpdateMagnifier();
  void DrawMagnifier(wxDC& dc, const wxPoint& mouse);
  wxRealPoint Clamped(const wxRealPoint& p) const;

  int m_state = kIdle;
  bool m_mouseInside = false;
  wxRealPoint m_focus;
  wxImage m_magnified;
  std::vector<wxRealPoint> m_points;
  std::vector<wxRect> m_labelBoxes;
  std::vector<wxColour> m_pointColours;
  std::vector<wxColour> m_textColours;
  int m_selected = -1;
  wxRealPoint m_pressPosition;
  wxRealPoint m_newPoint;
  wxPoint m_lastMouse;
  bool m_pressed = false;  // a press on the image that has not ended yet
  wxRect m_magnifierRect;
};
