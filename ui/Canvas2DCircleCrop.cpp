/*
 * Shows a photo with an adjustable circle on top, the circle being kept in image pixels so that
 * zooming and panning don't alter it. Mouse input goes by the mode: in image mode it is passed to
 * the base class's panning and zooming, otherwise it changes the centre or radius and posts a
 * CircleChangeEvent to the canvas's own event handler. Painting runs through the base class, which
 * calls back PaintOverlay for the circle.
 */
#include "ui/Canvas2DCircleCrop.h"

#include "photos/OriginalImage.h"
#include "shell/events/CircleChangeEvent.h"
#include "ui/MenuShortcut.h"

#include <wx/dcbuffer.h>

#include <algorithm>

namespace {
// The wheel never shrinks the circle below one pixel.
constexpr double kMinRadius = 1.0;
}  // namespace

Canvas2DCircleCrop::Canvas2DCircleCrop(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size)
    : Canvas2DBase(parent, id, pos, size) {
  // wxAutoBufferedPaintDC requires this style; together with the empty erase handler it leaves all
  // drawing to OnPaint, which avoids flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &Canvas2DCircleCrop::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent&) { Remeasure(); });
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  Bind(wxEVT_KEY_DOWN, &ui::ConsumeAllButMenuShortcuts);
  Bind(wxEVT_KEY_UP, [](wxKeyEvent&) {});
  Bind(wxEVT_MOTION, &Canvas2DCircleCrop::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &Canvas2DCircleCrop::BeginDrag, this);
  Bind(wxEVT_LEFT_UP, &Canvas2DCircleCrop::EndDrag, this);
  Bind(wxEVT_ENTER_WINDOW, &Canvas2DCircleCrop::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent& event) { event.Skip(); });
  Bind(wxEVT_MOUSEWHEEL, &Canvas2DCircleCrop::OnWheel, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &Canvas2DCircleCrop::OnCaptureLost, this);
}

void Canvas2DCircleCrop::Clear() {
  Canvas2DBase::Clear();
  SetCircle(0, 0, 0);
}

void Canvas2DCircleCrop::SetImage(OriginalImage* image) {
  if (!image) {
    Canvas2DBase::SetImage(nullptr);
    return;
  }
  Canvas2DBase::SetImage(image->getImage());
  const int type = image->getImageType();
  if (type == 2 || type == 5) {
    const wxPoint centre = image->getCircleCenter();
    SetCircle(centre.x, centre.y, image->getCircleRadius());
    // One wheel notch is 1 % of the photo's own radius, so 1500 gives 15 pixels. SetCircle fills
    // in a step only when there is none, hence the explicit assignment for a new photo.
    m_radiusStep = image->getCircleRadius() * 0.01;
  }
}

void Canvas2DCircleCrop::SetCircle(double centerX, double centerY, double radius) {
  m_centerX = centerX;
  m_centerY = centerY;
  m_radius = radius;
  // Only a step that is still practically zero is derived here; later calls keep it, so notches
  // stay equal while the radius changes.
  if (m_radiusStep - 0.0001 < 0.0001) m_radiusStep = radius * 0.01;
  Refresh();
}

void Canvas2DCircleCrop::ShowCircle(bool show) {
  m_showCircle = show;
  Refresh();
}

void Canvas2DCircleCrop::SendCircleChange() {
  CircleChangeEvent event(GetId());
  event.SetEventObject(this);
  event.SetValid(true);
  event.SetCircle(m_centerX, m_centerY, m_radius);
  wxPostEvent(GetEventHandler(), event);
}

void Canvas2DCircleCrop::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  PaintCanvas(dc);
}

void Canvas2DCircleCrop::PaintOverlay(wxDC& dc) {
  if (!m_showCircle || !GetImage()) return;
  const double scale = GetScale();
  // The device origin is the picture's corner, so scaling is enough: at 0.25, centre 2000 and
  // radius 1500 give r = 375, left = 125 and a width of 750.
  const int r = static_cast<int>(scale * m_radius);
  const int left = static_cast<int>(scale * m_centerX) - r;
  const int top = static_cast<int>(scale * m_centerY) - r;
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  // A dark band under a light line shows on bright and dark photos alike.
  dc.SetPen(wxPen(wxColour(0, 0, 0), 3));
  dc.DrawEllipse(left, top, 2 * r, 2 * r);
  dc.SetPen(wxPen(wxColour(255, 255, 0), 1));
  dc.DrawEllipse(left, top, 2 * r, 2 * r);
  dc.SetPen(wxNullPen);
}

void Canvas2DCircleCrop::OnMotion(wxMouseEvent& event) {
  if (!event.Dragging() || !event.LeftIsDown()) return;
  if (m_mode == kImageMode) {
    PanTo(event.GetPosition());
    return;
  }
  const double scale = GetScale();
  // Window pixels become image pixels: a 10-pixel move at scale 0.25 shifts the centre by 40.
  const double x = m_centerX + (event.GetX() - m_lastMouseX) / scale;
  const double y = m_centerY + (event.GetY() - m_lastMouseY) / scale;
  m_lastMouseX = event.GetX();
  m_lastMouseY = event.GetY();
  const wxSize size = GetImageSize();
  const int tx = static_cast<int>(x);
  const int ty = static_cast<int>(y);
  // The centre has to stay on the picture; a move that would take it off along either axis is
  // dropped whole.
  if (x >= 0 && y >= 0 && tx < size.x && ty < size.y) {
    m_centerX = x;
    m_centerY = y;
    SendCircleChange();
    Refresh();
  }
}

void Canvas2DCircleCrop::OnWheel(wxMouseEvent& event) {
  if (m_mode == kImageMode) {
    WheelZoom(event);
  } else {
    m_radius += event.GetWheelRotation() > 0 ? m_radiusStep : -m_radiusStep;
    m_radius = std::max(kMinRadius, m_radius);
    SendCircleChange();
  }
  // Posting the change doesn't repaint, so the resized circle needs this.
  Refresh();
}

void Canvas2DCircleCrop::OnEnter(wxMouseEvent& event) {
  // Some platforms send wheel events to the focused window, so pointing at the canvas is made
  // enough to use the wheel.
  SetFocus();
  event.Skip();
}
