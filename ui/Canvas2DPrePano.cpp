/*
 * Connects window events to the base class's drag, zoom and paint routines, adding no state of its
 * own; a left press must first store the mouse position that PanTo measures from.
 */
#include "ui/Canvas2DPrePano.h"

#include <wx/dcbuffer.h>

#include "ui/MenuShortcut.h"

Canvas2DPrePano::Canvas2DPrePano(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size)
    : Canvas2DBase(parent, id, pos, size) {
  // Needed by wxAutoBufferedPaintDC in OnPaint, which covers the whole window itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &Canvas2DPrePano::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent&) { Remeasure(); });
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  Bind(wxEVT_KEY_DOWN, &ui::ConsumeAllButMenuShortcuts);
  Bind(wxEVT_KEY_UP, [](wxKeyEvent&) {});
  Bind(wxEVT_MOTION, &Canvas2DPrePano::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &Canvas2DPrePano::BeginDrag, this);
  Bind(wxEVT_LEFT_UP, &Canvas2DPrePano::EndDrag, this);
  Bind(wxEVT_ENTER_WINDOW, [](wxMouseEvent&) {});
  Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent&) {});
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) { WheelZoom(event); });
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &Canvas2DPrePano::OnCaptureLost, this);
}

void Canvas2DPrePano::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  PaintCanvas(dc);
}

void Canvas2DPrePano::OnMotion(wxMouseEvent& event) {
  // Moves without the left button held are ignored, so hovering never shifts the picture.
  if (event.Dragging() && event.LeftIsDown()) PanTo(event.GetPosition());
}
