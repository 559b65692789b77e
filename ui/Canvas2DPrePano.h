// The preview page's 2D view of the stitched panorama: a drag pans, the wheel zooms.
#pragma once

#include "ui/Canvas2DBase.h"

class Canvas2DPrePano : public Canvas2DBase {
 public:
  Canvas2DPrePano(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMotion(wxMouseEvent& event);
};
