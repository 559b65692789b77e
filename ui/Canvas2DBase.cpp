/*
 * Places one picture in a window by a scale and an offset, counted in scaled pixels from the
 * centred position. SetImage only stores and measures; fitting, zooming, panning and a new window
 * size all end in ScrollTo, which limits the offset, derives the picture's top-left corner, tells
 * the parent and repaints. So after SetImage one of these calls must follow before the corner
 * matches the new picture. Painting moves the device origin to that corner, draws from a cached
 * scaled bitmap and then lets the subclass add its overlay.
 */
#include "ui/Canvas2DBase.h"

#include "shell/events/ScrollBarEvent.h"
#include "shell/events/wxImageZoomEvent.h"

#include <wx/dc.h>

#include <algorithm>
#include <cmath>

namespace {

// Scaled pictures up to this many pixels are kept whole, so panning needs no rebuild.
constexpr double kWholeBitmapPixels = 4.0e6;

// Cuts toward zero, so -2.7 becomes -2; callers that need the next lower pixel use std::floor
// instead.
int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

Canvas2DBase::Canvas2DBase(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size)
    : wxScrolledWindow(parent, id, pos, size, wxHSCROLL | wxVSCROLL | wxWANTS_CHARS, "panel") {}

void Canvas2DBase::Clear() {
  m_image.reset();
  m_bitmap = wxBitmap();
  m_scale = 1.0;
  Refresh();
}

void Canvas2DBase::SetImage(std::shared_ptr<wxImage> image) {
  m_image = std::move(image);
  // The cache test in DrawImage compares only scale and rectangle, so without this a new picture
  // of the same size would still show the old bitmap.
  m_bitmap = wxBitmap();
  MeasureDrawableArea();
  const bool ok = m_image && m_image->IsOk();
  // A null or invalid picture counts as 0 x 0, which makes FitToWindow keep the scale and
  // DrawImage paint plain black.
  m_imageWidth = ok ? m_image->GetWidth() : 0;
  m_imageHeight = ok ? m_image->GetHeight() : 0;
}

void Canvas2DBase::MeasureDrawableArea() {
  const wxSize client = GetClientSize();
  // The margin is taken off both sides: a client width of 810 with margin 5 leaves 800. A tiny
  // window can give a negative size, which FitToWindow checks for.
  m_drawWidth = client.GetWidth() - 2 * m_margin;
  m_drawHeight = client.GetHeight() - 2 * m_margin;
}

void Canvas2DBase::Remeasure() {
  MeasureDrawableArea();
  // A larger window narrows the allowed offset range, so the old offset has to pass through the
  // limits again.
  ScrollTo(m_offsetX, m_offsetY, true);
}

void Canvas2DBase::FitToWindow(bool notify) {
  double scale = m_scale;
  if (m_imageWidth > 0 && m_imageHeight > 0 && m_drawWidth > 0 && m_drawHeight > 0) {
    // The smaller ratio lets both sides fit: 4000 x 2000 in 800 x 600 gives min(0.2, 0.3) = 0.2,
    // shown as 800 x 400.
    scale = std::min(static_cast<double>(m_drawWidth) / m_imageWidth,
                     static_cast<double>(m_drawHeight) / m_imageHeight);
  }
  SetScale(scale, notify);
  // SetScale carries the old offset over to the new scale, so centring has to come after it.
  ScrollTo(0.0, 0.0, true);
}

void Canvas2DBase::SetScale(double scale, bool notify) {
  if (m_scale != 0.0) {
    // Offsets are in scaled pixels and grow with the scale, which keeps the same picture point in
    // the middle: from 0.5 to 1.0 an offset of 100 becomes 200, before ScrollTo limits it. A zero
    // scale would divide by zero.
    m_offsetX *= scale / m_scale;
    m_offsetY *= scale / m_scale;
  }
  m_scale = scale;
  ScrollTo(m_offsetX, m_offsetY, true);
  // The flag governs the zoom event alone; the parent gets its scroll event from ScrollTo either
  // way.
  if (notify) {
    wxImageZoomEvent event(this, GetId(), m_scale);
    wxPostEvent(GetEventHandler(), event);
  }
}

void Canvas2DBase::ScrollTo(double offsetX, double offsetY, bool notify) {
  const int scaledWidth = Trunc(m_scale * m_imageWidth);
  const int scaledHeight = Trunc(m_scale * m_imageHeight);
  // The offset may reach half of what overhangs: 1000 scaled pixels in 800 allow -100 to 100,
  // which puts the left edge between 0 and -200. A picture that fits gets 0 and stays centred.
  const int cx = std::max(0, (scaledWidth - m_drawWidth) / 2);
  const int cy = std::max(0, (scaledHeight - m_drawHeight) / 2);
  m_offsetX = std::max<double>(-cx, std::min<double>(cx, offsetX));
  m_offsetY = std::max<double>(-cy, std::min<double>(cy, offsetY));
  // The clamped offset places the picture; an unclamped one could push it out of view.
  m_originX = (m_drawWidth - m_scale * m_imageWidth) / 2.0 - m_offsetX;
  m_originY = (m_drawHeight - m_scale * m_imageHeight) / 2.0 - m_offsetY;
  if (notify && GetParent()) {
    ScrollBarEvent event(GetId());
    event.SetEventObject(this);
    event.SetScaledSize(scaledWidth, scaledHeight);
    event.SetOffset(Trunc(m_offsetX), Trunc(m_offsetY));
    event.SetNeeded(scaledWidth > m_drawWidth, scaledHeight > m_drawHeight);
    wxPostEvent(GetParent()->GetEventHandler(), event);
  }
  Refresh();
}

wxRealPoint Canvas2DBase::ImageToScreen(double x, double y) const {
  // The origin is relative to the drawable area, so the margin is added to get window coordinates;
  // ScreenToImage undoes the same steps in reverse.
  return wxRealPoint(m_margin + m_originX + m_scale * x, m_margin + m_originY + m_scale * y);
}

wxRealPoint Canvas2DBase::ScreenToImage(int x, int y) const {
  return ScreenToImage(static_cast<double>(x), static_cast<double>(y));
}

wxRealPoint Canvas2DBase::ScreenToImage(double x, double y) const {
  return wxRealPoint((x - m_margin - m_originX) / m_scale, (y - m_margin - m_originY) / m_scale);
}

bool Canvas2DBase::IsInsideImage(const wxPoint& windowPoint) const {
  const wxRealPoint p = ScreenToImage(windowPoint.x, windowPoint.y);
  // The lower bound is tested before truncation, because -0.5 would truncate to 0 and pass as
  // inside.
  return p.x >= 0 && p.y >= 0 && Trunc(p.x) < m_imageWidth && Trunc(p.y) < m_imageHeight;
}

void Canvas2DBase::DrawImage(wxDC& dc) {
  if (!m_image || !m_image->IsOk() || m_scale <= 0.0 || m_imageWidth <= 0 || m_imageHeight <= 0) {
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    return;
  }
  // The part of the picture inside the client area, in image pixels.
  const wxPoint origin = dc.GetDeviceOrigin();
  const wxSize client = GetClientSize();
  wxRect need(0, 0, m_imageWidth, m_imageHeight);
  // The scaled area decides: 4000 x 3000 at 0.5 is 3.0 million pixels and is kept whole, at 0.6 it
  // is 4.32 million and only the visible part is built.
  if (m_scale * m_scale * m_imageWidth * m_imageHeight > kWholeBitmapPixels) {
    // A device origin of -300 at scale 0.5 means the window starts at image pixel 600; one more
    // pixel on each side covers rounding.
    const int x0 = std::max(0, static_cast<int>(std::floor(-origin.x / m_scale)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(-origin.y / m_scale)) - 1);
    const int x1 = std::min(m_imageWidth, static_cast<int>(std::ceil((client.x - origin.x) / m_scale)) + 1);
    const int y1 = std::min(m_imageHeight, static_cast<int>(std::ceil((client.y - origin.y) / m_scale)) + 1);
    if (x1 <= x0 || y1 <= y0) return;
    need = wxRect(x0, y0, x1 - x0, y1 - y0);
  }
  if (!m_bitmap.IsOk() || m_bitmapScale != m_scale || !m_bitmapRect.Contains(need)) {
    wxRect build = need;
    if (build.GetSize() != wxSize(m_imageWidth, m_imageHeight)) {
      // Half a window of slack on each side: short drags reuse the bitmap.
      const int slackX = static_cast<int>(client.x / (2 * m_scale)) + 1;
      const int slackY = static_cast<int>(client.y / (2 * m_scale)) + 1;
      build.Inflate(slackX, slackY);
      build.Intersect(wxRect(0, 0, m_imageWidth, m_imageHeight));
    }
    const int left = Trunc(m_scale * build.x);
    const int top = Trunc(m_scale * build.y);
    // GetRight is the last pixel inside the rectangle, so one more scaled pixel reaches the far
    // edge: x 100, width 50 at scale 2 gives 300 - 200 = 100. The minimum of 1 keeps very thin
    // pictures scalable.
    const int width = std::max(1, Trunc(m_scale * build.GetRight() + m_scale) - left);
    const int height = std::max(1, Trunc(m_scale * build.GetBottom() + m_scale) - top);
    const wxImage part = build.GetSize() == wxSize(m_imageWidth, m_imageHeight)
                             ? *m_image
                             : m_image->GetSubImage(build);
    const wxImageResizeQuality quality =
        m_scale >= 1.0 ? wxIMAGE_QUALITY_NEAREST : wxIMAGE_QUALITY_BOX_AVERAGE;
    m_bitmap = wxBitmap(part.Scale(width, height, quality));
    m_bitmapScale = m_scale;
    m_bitmapRect = build;
    ++m_bitmapBuilds;
  }
  dc.DrawBitmap(m_bitmap, Trunc(m_scale * m_bitmapRect.x), Trunc(m_scale * m_bitmapRect.y), true);
}

void Canvas2DBase::PaintCanvas(wxDC& dc) {
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  dc.SetDeviceOrigin(Trunc(m_margin + m_originX), Trunc(m_margin + m_originY));
  DrawImage(dc);
  PaintOverlay(dc);
  dc.SetDeviceOrigin(0, 0);
}

double Canvas2DBase::NextWheelScale(double scale, bool up) {
  int percent = 0;
  if (up) {
    percent = Trunc(scale * 100 + 4);
    // Fractions are dropped before the limits apply: 0.237 goes up to 27 % and down to 19 %, while
    // 5 % goes down to the minimum of 3 %.
    if (percent >= kMaxWheelPercent) percent = kMaxWheelPercent;
  } else {
    percent = Trunc(scale * 100 - 4);
    if (percent <= kMinWheelPercent) percent = kMinWheelPercent;
  }
  return percent / 100.0;
}

void Canvas2DBase::BeginDrag(wxMouseEvent& event) {
  m_lastMouseX = event.GetX();
  m_lastMouseY = event.GetY();
  SetFocus();
  // Capturing the mouse keeps the motion and button-up events coming when the drag leaves the
  // window.
  if (!HasCapture()) CaptureMouse();
  event.Skip();
}

void Canvas2DBase::EndDrag(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  event.Skip();
}

// wxWidgets expects a window that captures the mouse to handle this event, and asserts if nobody
// does.
void Canvas2DBase::OnCaptureLost(wxMouseCaptureLostEvent&) {}

void Canvas2DBase::PanTo(const wxPoint& mouse) {
  m_offsetX -= (mouse.x - m_lastMouseX) / m_scale;
  m_offsetY -= (mouse.y - m_lastMouseY) / m_scale;
  // Each move is measured from the previous one, so the position must be stored before the next
  // motion event.
  m_lastMouseX = mouse.x;
  m_lastMouseY = mouse.y;
  ScrollTo(m_offsetX, m_offsetY, true);
}

void Canvas2DBase::WheelZoom(const wxMouseEvent& event) {
  SetScale(NextWheelScale(m_scale, event.GetWheelRotation() > 0), true);
}
