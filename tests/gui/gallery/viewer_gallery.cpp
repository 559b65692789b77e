// The panorama viewer on a sphere and on a cube panorama drawn here.
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <cmath>

#include "tests/gui/gallery/Gallery.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/viewer/panoInteractiveCanvas.h"

namespace {

// Sky over ground with a line every 30 degrees, so the sphere's curvature shows.
wxImage SpherePanorama(int width = 2048, int height = 1024) {
  // The defaults give the 2:1 shape of a full sphere: 12 columns over 360 degrees and 6 rows over
  // 180 degrees are both 30 degrees apart.
  wxImage image(width, height);
  for (int y = 0; y < height; ++y) {
    const double v = double(y) / height;
    for (int x = 0; x < width; ++x) {
      const bool line = (x * 12 / width) != ((x + 3) * 12 / width) ||
                        (y * 6 / height) != ((y + 3) * 6 / height);
      unsigned char r, g, b;
      if (line) {
        r = g = b = 240;
      } else if (v < 0.5) {
        r = static_cast<unsigned char>(60 + 120 * v);
        g = static_cast<unsigned char>(110 + 160 * v);
        b = 220;
      } else {
        // The red value alternates between 70 and 110 from one column to the next, so neighbouring
        // ground cells can be told apart.
        r = static_cast<unsigned char>(70 + 40 * (x * 12 / width % 2));
        g = static_cast<unsigned char>(140 - 80 * (v - 0.5));
        b = 50;
      }
      image.SetRGB(x, y, r, g, b);
    }
  }
  return image;
}

// Six faces side by side, each its own colour with a darker border.
wxImage CubePanorama(int face = 512) {
  static const unsigned char colours[6][3] = {{200, 60, 60},  {60, 180, 60},  {60, 90, 200},
                                              {210, 190, 60}, {60, 190, 190}, {190, 70, 190}};
  wxImage image(6 * face, face);
  for (int f = 0; f < 6; ++f)
    for (int y = 0; y < face; ++y)
      for (int x = 0; x < face; ++x) {
        // The border is 8 pixels wide on each side of a face, so two neighbouring faces meet in a
        // 16 pixel band.
        const bool border = x < 8 || y < 8 || x >= face - 8 || y >= face - 8;
        const int k = border ? 2 : 1;
        // Dividing by 2 halves each channel on the border, for example 200, 60, 60 becomes 100,
        // 30, 30; dividing by 1 leaves the inside as it is.
        image.SetRGB(f * face + x, y, colours[f][0] / k, colours[f][1] / k, colours[f][2] / k);
      }
  return image;
}

wxWindow* ViewerFrame(const wxString& title, const wxImage& panorama, const ViewAngles& view) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, title);
  auto* canvas = new panoInteractiveCanvas(frame, nullptr, wxID_ANY, wxDefaultPosition,
                                           wxSize(800, 500));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(canvas, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->SetClientSize(800, 500);
  frame->Show();
  gui_test::PumpUntil([canvas] { return canvas->IsShownOnScreen(); });
  // Sphere and cube come through this same call and differ only in the image, 2048 x 1024 against
  // 3072 x 512. The canvas is on screen by now, and the view is set last so that the pumped frames
  // draw it.
  canvas->SetPanorama(panorama, 0);
  canvas->SetView(view);
  gui_test::Pump(std::chrono::milliseconds(100));
  return frame;
}

}  // namespace

VELMORA_GALLERY_ENTRY(galleryViewerSphere, "viewer-sphere") {
  return ViewerFrame("Sphere panorama", SpherePanorama(), {30, 0, 90});
}

VELMORA_GALLERY_ENTRY(galleryViewerCube, "viewer-cube") {
  return ViewerFrame("Cube panorama", CubePanorama(), {45, 30, 90});
}
