/*
 * Draws small symbols as vector shapes on a transparent image. The drawn helper sets up the canvas
 * and graphics context, passes the context to a lambda that supplies the shapes, and turns the
 * image into a bitmap.
 */
#include "ui/raw/RawSymbols.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kSize = 24;

template <class Draw>
wxBitmap drawn(Draw draw) {
  wxImage canvas(kSize, kSize);
  canvas.InitAlpha();
  // InitAlpha leaves the image opaque, so alpha is cleared to make the background transparent. If
  // no context can be created, the bitmap stays fully transparent.
  std::fill(canvas.GetAlpha(), canvas.GetAlpha() + kSize * kSize, 0);
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(canvas));
  if (gc) {
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    draw(*gc);
    gc.reset();  // flushes into the image
  }
  return wxBitmap(canvas);
}

}  // namespace

wxBitmap rawBrightnessSymbol() {
  return drawn([](wxGraphicsContext& gc) {
    const wxColour sun(230, 150, 0);
    gc.SetPen(wxPen(sun, 2));
    // Eight rays, 45 degrees apart, run from radius 7 to 10.5 around the centre (12, 12).
    for (int i = 0; i < 8; ++i) {
      double a = i * M_PI / 4;
      gc.StrokeLine(12 + 7 * std::cos(a), 12 + 7 * std::sin(a), 12 + 10.5 * std::cos(a),
                    12 + 10.5 * std::sin(a));
    }
    gc.SetBrush(wxBrush(sun));
    gc.DrawEllipse(7, 7, 10, 10);
  });
}

wxBitmap rawRotateSymbol(bool clockwise) {
  return drawn([clockwise](wxGraphicsContext& gc) {
    const wxColour ink(60, 90, 150);
    gc.SetPen(wxPen(ink, 2));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    wxGraphicsPath arc = gc.CreatePath();
    arc.AddArc(12, 13, 7, M_PI * 1.15, M_PI * 0.5, true);
    if (clockwise) {
      // Mirrors the arc with x' = 24 - x, which matches the arrow head moving from 5.5 to 18.5.
      wxGraphicsMatrix m = gc.CreateMatrix(-1, 0, 0, 1, 24, 0);
      arc.Transform(m);
    }
    gc.StrokePath(arc);
    // Arrow head at the start of the arc, pointing the way it turns.
    wxGraphicsPath head = gc.CreatePath();
    double x = clockwise ? 18.5 : 5.5;
    head.MoveToPoint(x - 3.5, 9.5);
    head.AddLineToPoint(x + 3.5, 9.5);
    head.AddLineToPoint(x, 4.5);
    head.CloseSubpath();
    gc.SetBrush(wxBrush(ink));
    gc.FillPath(head);
  });
}
