/*
 * Draws an image with numbered points and lets the user select, drag and place them with the left
 * button. A press captures the mouse and picks kSelected or kNewPoint through HitTest, motion
 * updates the point held, and FinishPress reports the outcome. Reports go out as CPEvents handled
 * before SendEvent returns, so a handler may replace the points in the middle of a gesture. Render
 * stores the label boxes that HitTest reads, so labels can be hit only after a paint. m_focus is
 * the image position the magnifier shows; it follows the mouse or the point last shown.
 */
#include "ui/MPImageCtrl.h"

#include "shell/events/CPEvent.h"
#include "ui/MenuShortcut.h"

#include <wx/dcbuffer.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <array>

namespace {

// Label colours by point number, repeating every nine points.
constexpr std::array<std::pair<const char*, const char*>, 9> kLabelColours = {{
    {"BLUE", "WHITE"},
    {"GREEN", "WHITE"},
    {"CYAN", "BLACK"},
    {"GOLD", "BLACK"},
    {"NAVY", "WHITE"},
    {"DARK TURQUOISE", "BLACK"},
    {"SALMON", "BLACK"},
    {"MAROON", "BLACK"},
    {"KHAKI", "BLACK"},
}};

// At this scale and above Render leaves the magnifier out: 3.9 still draws it, 4.0 does not.
constexpr double kNoMagnifierScale = 4.0;

int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

MPImageCtrl::MPImageCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : Canvas2DBase(parent, id, pos, size) {
  // Window and image coordinates differ only by the draw origin and the scale.
  SetMargin(0);
  // The wxAutoBufferedPaintDC in OnPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Point n takes pair n % 9, so point 10 looks like point 1. The two lists are filled together
  // and share that index.
  for (const auto& pair : kLabelColours) {
    m_pointColours.push_back(wxTheColourDatabase->Find(pair.first));
    m_textColours.push_back(wxTheColourDatabase->Find(pair.second));
  }
  Bind(wxEVT_PAINT, &MPImageCtrl::OnPaint, this);
  Bind(wxEVT_SIZE, &MPImageCtrl::OnSize, this);
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  Bind(wxEVT_MOTION, &MPImageCtrl::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &MPImageCtrl::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &MPImageCtrl::OnLeftUp, this);
  Bind(wxEVT_LEAVE_WINDOW, &MPImageCtrl::OnLeaveWindow, this);
  Bind(wxEVT_ENTER_WINDOW, &MPImageCtrl::OnEnterWindow, this);
  Bind(wxEVT_MOUSEWHEEL, &MPImageCtrl::OnWheel, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &MPImageCtrl::OnCaptureLost, this);
  // Keys do nothing here, but Tab still moves on to the list and the buttons, and the menu's
  // shortcuts reach the menu.
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_TAB)
      Navigate(e.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
    else
      ui::ConsumeAllButMenuShortcuts(e);
  });
  Bind(wxEVT_KEY_UP, [](wxKeyEvent&) {});
  Refresh();
}

void MPImageCtrl::SetPoints(const std::vector<wxRealPoint>& points) {
  m_points = points;
  // Only a selection is ended. A new point being placed is not in the list, so its kNewPoint state
  // and preview survive.
  if (m_state == kSelected) m_state = kIdle;
  m_selected = -1;
  Update();
  // The label boxes of the old points no longer name anything.
  m_labelBoxes.clear();
  Refresh();
}

// Selects from code without sending an event. An index outside the list changes nothing, and
// Refresh followed by Update paints at once instead of when the event loop next gets to it.
void MPImageCtrl::SelectPoint(int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= m_points.size()) return;
  m_selected = n;
  m_state = kSelected;
  ShowPoint(m_points[static_cast<std::size_t>(n)]);
  Refresh();
  Update();
}

void MPImageCtrl::ShowPoint(const wxRealPoint& point) {
  m_focus = point;
  const wxRealPoint w = ImageToScreen(point.x, point.y);
  const wxRect client(wxPoint(0, 0), GetClientSize());
  if (client.Contains(Trunc(w.x), Trunc(w.y))) return;
  const double s = GetScale();
  const wxSize size = GetImageSize();
  // Offsets are measured in screen pixels from the image centre: in an image 4000 wide at scale
  // 0.5, x = 3000 gives 0.5 * (3000 - 2000) = 500.
  ScrollToOffset(wxRealPoint(s * (point.x - size.x / 2.0), s * (point.y - size.y / 2.0)), true);
}

void MPImageCtrl::ScrollToOffset(const wxRealPoint& offset, bool notify) {
  ScrollTo(offset.x, offset.y, notify);
}

void MPImageCtrl::Deselect() {
  // m_selected keeps its number; drawing and dragging test m_state as well, so changing the state
  // is enough to end the selection.
  if (m_state == kSelected) m_state = kIdle;
  Refresh();
  Update();
}

// Tries the label boxes first, then a small square round each point, and returns -1 when neither
// is hit. The boxes count only while there is one per point; after SetPoints they are empty until
// the next paint.
int MPImageCtrl::HitTest(const wxPoint& w, const wxRealPoint& p) const {
  if (!m_points.empty() && m_labelBoxes.size() == m_points.size()) {
    for (std::size_t i = m_labelBoxes.size(); i-- > 0;)
      if (m_labelBoxes[i].Contains(w)) return static_cast<int>(i);
  }
  // About three screen pixels in image units: 3 at scale 1, 6 at scale 0.5.
  const int r = Trunc(3 / GetScale() + 0.5);
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const wxRealPoint& q = m_points[i];
    if (q.x - r < p.x && p.x < q.x + r && q.y - r < p.y && p.y < q.y + r)
      return static_cast<int>(i);
  }
  return -1;
}

wxRealPoint MPImageCtrl::Clamped(const wxRealPoint& p) const {
  const wxSize size = GetImageSize();
  return wxRealPoint(std::clamp(p.x, 0.0, static_cast<double>(size.x)),
                     std::clamp(p.y, 0.0, static_cast<double>(size.y)));
}

void MPImageCtrl::SendEvent(CPEvent& event) {
  if (!GetEventHandler()->ProcessEvent(event)) wxLogWarning(_("Could not process event!"));
}

void MPImageCtrl::OnLeftDown(wxMouseEvent& event) {
  event.Skip();
  const wxPoint m = event.GetPosition();
  if (!GetImage() || !IsInsideImage(m)) return;
  const wxRealPoint p = ScreenToImage(m.x, m.y);
  const wxSize size = GetImageSize();
  if (p.x >= size.x || p.y >= size.y) return;
  // Held until the button comes up, wherever the mouse goes, so that every press ends in a
  // report and the canvas never shows a move the editor was not told of.
  if (!HasCapture()) CaptureMouse();
  m_pressed = true;
  const int n = HitTest(m, p);
  if (n >= 0) {
    m_selected = n;
    // FinishPress compares with this position, so a plain click selects without reporting a move.
    m_pressPosition = m_points[static_cast<std::size_t>(n)];
    m_state = kSelected;
    CPEvent selected(this, n);
    SendEvent(selected);
  } else {
    m_newPoint = p;
    m_state = kNewPoint;
  }
  Refresh();
}

void MPImageCtrl::OnMotion(wxMouseEvent& event) {
  if (!GetImage()) return;
  const wxPoint m = event.GetPosition();
  m_lastMouse = m;
  m_focus = ScreenToImage(static_cast<double>(m.x), static_cast<double>(m.y));
  const bool inside = IsInsideImage(m);
  const wxRealPoint p = ScreenToImage(m.x, m.y);
  // Holding Shift suspends the drag while the button stays down.
  if (m_pressed && event.LeftIsDown() && !event.ShiftDown()) {
    if (m_state == kSelected && m_selected >= 0 &&
        static_cast<std::size_t>(m_selected) < m_points.size()) {
      // Beyond an edge the point stays on the edge.
      m_points[static_cast<std::size_t>(m_selected)] = Clamped(p);
    } else if (m_state == kNewPoint && inside) {
      // Outside the image a new point stays at its last place inside, unlike a dragged one, which
      // is clamped.
      m_newPoint = p;
    }
  }
  if (inside) {
    const int n = HitTest(m, p);
    if (n >= 0 && !(m_state == kSelected && n == m_selected)) SetCursor(*wxSTANDARD_CURSOR);
  }
  Refresh();
}

void MPImageCtrl::OnLeftUp(wxMouseEvent& event) {
  event.Skip();
  if (HasCapture()) ReleaseMouse();
  const wxPoint m = event.GetPosition();
  const bool inside = GetImage() && IsInsideImage(m);
  FinishPress(inside ? ScreenToImage(m.x, m.y) : m_newPoint);
}

// The system can take the capture away without a button release; the press is then ended here as
// if released on the new point.
void MPImageCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) { FinishPress(m_newPoint); }

void MPImageCtrl::FinishPress(const wxRealPoint& release) {
  if (!m_pressed) return;
  // Cleared before the events go out, so a gesture is reported once even if a lost capture and a
  // release both arrive.
  m_pressed = false;
  if (!GetImage()) return;
  if (m_state == kSelected && m_selected >= 0 &&
      static_cast<std::size_t>(m_selected) < m_points.size()) {
    const wxRealPoint& q = m_points[static_cast<std::size_t>(m_selected)];
    if (q != m_pressPosition) {
      CPEvent moved(this, m_selected, q);
      SendEvent(moved);
    }
  } else if (m_state == kNewPoint) {
    // A new point sends two events in this order: its own position, then where the button came up.
    // It is not added to m_points here; the list changes only when the owner calls SetPoints.
    CPEvent placed(this, m_newPoint);
    SendEvent(placed);
    CPEvent rightClick(this, CPEVENT_RIGHT_CLICK, release);
    SendEvent(rightClick);
  }
  Refresh();
}

void MPImageCtrl::OnLeaveWindow(wxMouseEvent& event) {
  event.Skip();
  m_mouseInside = false;
  Refresh();
}

void MPImageCtrl::OnEnterWindow(wxMouseEvent& event) {
  event.Skip();
  m_mouseInside = true;
  m_focus = ScreenToImage(static_cast<double>(event.GetX()), static_cast<double>(event.GetY()));
  m_lastMouse = event.GetPosition();
  SetFocus();
  Refresh();
}

void MPImageCtrl::OnWheel(wxMouseEvent& event) {
  WheelZoom(event);
  Refresh();
}

void MPImageCtrl::OnSize(wxSizeEvent&) { Remeasure(); }

void MPImageCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  Render(dc);
}

void MPImageCtrl::Render(wxDC& dc) {
  PaintCanvas(dc);
  // Kept the same length as m_points, with box i belonging to point i, which HitTest relies on.
  m_labelBoxes.resize(m_points.size());
  const bool selectedShown = m_state == kSelected && m_selected >= 0 &&
                             static_cast<std::size_t>(m_selected) < m_points.size();
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    if (selectedShown && static_cast<int>(i) == m_selected) continue;
    m_labelBoxes[i] = DrawPoint(dc, m_points[i], static_cast<int>(i));
  }
  // The selected point lies on top of all others.
  if (selectedShown) {
    const auto k = static_cast<std::size_t>(m_selected);
    m_labelBoxes[k] = DrawPoint(dc, m_points[k], m_selected);
  } else if (m_state == kNewPoint && m_newPoint.x >= 0 && m_newPoint.y >= 0) {
    DrawPoint(dc, m_newPoint, -1);
  }
  m_magnifierRect = wxRect();
  if (m_mouseInside && GetScale() < kNoMagnifierScale && GetImage() && GetImage()->IsOk()) {
    UpdateMagnifier();
    DrawMagnifier(dc, m_lastMouse);
  }
}

wxRect MPImageCtrl::DrawPoint(wxDC& dc, const wxRealPoint& point, int n) {
  // For the new point n is -1, which as an unsigned 32-bit number leaves 3 when divided by 9. The
  // index is thus in range, and the colours are replaced below.
  const std::size_t pair = static_cast<unsigned>(n) % kLabelColours.size();
  wxColour pointColour = m_pointColours[pair];
  wxColour textColour = m_textColours[pair];
  wxString label = wxString::Format("%d", n);
  bool avoidLowerRight = false;
  if (m_state == kSelected && n == m_selected) {
    pointColour = wxTheColourDatabase->Find("RED");
    textColour = wxTheColourDatabase->Find("WHITE");
    // The magnifier sits at the lower right of the mouse.
    avoidLowerRight = !m_mouseInside;
  } else if (m_state == kNewPoint && n == -1) {
    pointColour = wxTheColourDatabase->Find("YELLOW");
    textColour = wxTheColourDatabase->Find("BLACK");
    label = _("new");
    avoidLowerRight = true;
  }
  const wxRealPoint w = ImageToScreen(point.x, point.y);
  const int x = Trunc(w.x);
  const int y = Trunc(w.y);
  dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
  dc.SetBrush(wxBrush(*wxBLACK, wxBRUSHSTYLE_TRANSPARENT));
  // A cross with an open centre, so the marked pixel stays visible.
  dc.DrawLine(x - 6, y, x - 1, y);
  dc.DrawLine(x + 2, y, x + 7, y);
  dc.DrawLine(x, y - 6, x, y - 1);
  dc.DrawLine(x, y + 2, x, y + 7);

  dc.SetFont(wxFont(8, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_LIGHT, false, ""));
  wxCoord tw = 0, th = 0;
  dc.GetTextExtent(label, &tw, &th);
  const wxSize client = GetClientSize();
  // Each value is the free space towards one corner, the smaller of the two directions. In a
  // window 400 by 300 with a point at (380, 100) and a label 14 wide, the lower right has min(200,
  // 20) = 20, under the 28 needed, so the label goes to the lower left at x = 380 - 14 - 9 = 357.
  // The upper left is the last resort and is not tested.
  const int upRight = std::min(y, client.x - x);
  const int downLeft = std::min(client.y - y, x);
  const int downRight = std::min(client.y - y, client.x - x);
  wxPoint topLeft;
  if (downRight > tw + 14 && !avoidLowerRight)
    topLeft = wxPoint(x + 5, y + 5);
  else if (downLeft > tw + 14)
    topLeft = wxPoint(x - tw - 9, y + 5);
  else if (upRight > tw + 14)
    topLeft = wxPoint(x + 5, y - th - 9);
  else
    topLeft = wxPoint(x - tw - 9, y - th - 9);
  const wxRect box(topLeft, wxSize(tw + 5, th + 4));
  dc.SetPen(wxPen(textColour, 1, wxPENSTYLE_SOLID));
  dc.SetBrush(wxBrush(pointColour, wxBRUSHSTYLE_SOLID));
  dc.DrawRectangle(box);
  dc.SetTextForeground(textColour);
  dc.DrawText(label, topLeft + wxPoint(2, 2));
  return box;
}

void MPImageCtrl::UpdateMagnifier() {
  const wxImage& image = *GetImage();
  const int iw = image.GetWidth();
  const int ih = image.GetHeight();
  wxImage part(kMagnifierSource, kMagnifierSource);  // black
  // Puts the focus pixel at column and row 13 of the sample. With the focus at x = 5, left is -8
  // and the first eight columns stay black.
  const int left = Trunc(m_focus.x) - 13;
  const int top = Trunc(m_focus.y) - 13;
  for (int i = 0; i < kMagnifierSource; ++i) {
    for (int j = 0; j < kMagnifierSource; ++j) {
      const int sx = left + j;
      const int sy = top + i;
      if (sx < 0 || sy < 0 || sx >= iw || sy >= ih) continue;
      part.SetRGB(j, i, image.GetRed(sx, sy), image.GetGreen(sx, sy), image.GetBlue(sx, sy));
    }
  }
  m_magnified = part.Scale(kMagnifierSize, kMagnifierSize, wxIMAGE_QUALITY_NORMAL);
}

void MPImageCtrl::DrawMagnifier(wxDC& dc, const wxPoint& mouse) {
  const wxSize size = GetImageSize();
  wxPoint anchor = mouse;
  // Anchoring to m_focus and not to the mouse places the magnifier beside the point when ShowPoint
  // has just moved the focus there.
  if (wxRect(0, 0, size.x, size.y).Contains(Trunc(m_focus.x), Trunc(m_focus.y))) {
    const wxRealPoint w = ImageToScreen(m_focus.x, m_focus.y);
    anchor = wxPoint(Trunc(w.x), Trunc(w.y));
  }
  const wxSize client = GetClientSize();
  // In a window 800 wide an anchor at 600 puts the left side at 616; at 700, 816 would pass the
  // edge, so it flips to 584.
  const int left = anchor.x + 116 < client.x ? anchor.x + 16 : anchor.x - 116;
  const int top = anchor.y + 116 < client.y ? anchor.y + 16 : anchor.y - 116;
  // The frame and the cross-hair show as inverted pixels. They are inverted in the picture
  // itself: a drawing context's invert mode is not honoured by every back end.
  std::vector<unsigned char> marks(kMagnifierSize * kMagnifierSize, 0);
  const int last = kMagnifierSize - 1;
  const int mid = kMagnifierSize / 2;
  for (int k = 0; k < kMagnifierSize; ++k) {
    // Assigned and not toggled, so the corners, which two edges share, stay marked.
    for (const auto& [px, py] : {std::pair{k, 0}, {k, last}, {0, k}, {last, k}})
      marks[static_cast<std::size_t>(py * kMagnifierSize + px)] = 1;
  }
  // Each stroke inverts once; where two strokes cross the picture shows through again.
  for (int k = 0; k < kMagnifierSize; ++k) {
    marks[static_cast<std::size_t>(mid * kMagnifierSize + k)] ^= 1;
    marks[static_cast<std::size_t>(k * kMagnifierSize + mid)] ^= 1;
  }
  // Copied because GetData gives direct access to the pixels, and m_magnified is to stay unmarked.
  wxImage shown = m_magnified.Copy();
  unsigned char* rgb = shown.GetData();
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (!marks[i]) continue;
    for (int c = 0; c < 3; ++c) rgb[3 * i + static_cast<std::size_t>(c)] ^= 0xFF;
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawBitmap(wxBitmap(shown), left, top, false);
  dc.SetPen(wxNullPen);
  dc.SetBrush(wxNullBrush);
  m_magnifierRect = wxRect(left, top, kMagnifierSize, kMagnifierSize);
}
