// What the 3D viewer shows inside the real frame: the viewer's part of the frame's surface,
// how much of it is lit, how much changed between two reads, and a drag across its middle.
#pragma once

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>

#include "tests/gui/harness/GuiHarness.h"

namespace viewer_pixels {

// Share of pixels that are not (nearly) black.
inline double LitShare(const wxImage& shot) {
  if (!shot.IsOk()) return 0;
  const unsigned char* p = shot.GetData();
  const long n = static_cast<long>(shot.GetWidth()) * shot.GetHeight();
  long lit = 0;
  for (long i = 0; i < n; ++i, p += 3)
    if (p[0] + p[1] + p[2] > 24) ++lit;
  return n ? static_cast<double>(lit) / n : 0;
}

// Share of pixels that differ between two shots of one size.
inline double ChangedShare(const wxImage& a, const wxImage& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return 1;
  const unsigned char *p = a.GetData(), *q = b.GetData();
  const long n = static_cast<long>(a.GetWidth()) * a.GetHeight();
  long changed = 0;
  for (long i = 0; i < n; ++i, p += 3, q += 3)
    if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++changed;
  return n ? static_cast<double>(changed) / n : 0;
}

// The viewer's part of the frame's surface: a read of the canvas's own surface can give a
// copy of an earlier frame.
inline wxImage Shot(wxFrame* frame, wxWindow* viewer) {
  gui_test::Pump(std::chrono::milliseconds(200));
  const wxImage all = gui_test::WindowPixels(frame);
  if (!all.IsOk()) return all;
  wxRect part = viewer->GetScreenRect();
  part.Offset(-frame->GetScreenRect().GetPosition());
  return all.GetSubImage(part.Intersect(wxRect(all.GetSize())));
}

// Presses in the middle of the viewer and drags 120 pixels to the right.
inline void DragAcross(wxWindow* viewer) {
  using std::chrono::milliseconds;
  wxUIActionSimulator sim;
  const wxSize size = viewer->GetClientSize();
  const wxPoint centre = viewer->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
  sim.MouseMove(centre);
  gui_test::Pump(milliseconds(50));
  sim.MouseDown();
  for (int i = 1; i <= 10; ++i) {
    sim.MouseMove(centre + wxPoint(12 * i, 0));
    gui_test::Pump(milliseconds(30));
  }
  gui_test::Pump(milliseconds(300));
  sim.MouseUp();
  gui_test::Pump(milliseconds(500));
}

}  // namespace viewer_pixels
