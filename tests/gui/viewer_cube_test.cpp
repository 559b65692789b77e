#include "tests/gui/viewer_test_support.h"

namespace {

using namespace viewer_test;

const wxColour kFace[6] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}, {40, 200, 200}, {200, 40, 200}};

wxImage FaceStrip(int face) {
  wxImage img(6 * face, face);
  for (int f = 0; f < 6; ++f) img.SetRGB(wxRect(f * face, 0, face, face), kFace[f].Red(), kFace[f].Green(), kFace[f].Blue());
  return img;
}

using ViewerCube = ViewerWindow;

TEST_F(ViewerCube, EachViewShowsItsFace) {
  Open(800, 400);
  canvas->SetPanorama(FaceStrip(600), 0);
  Pump();
  EXPECT_EQ(canvas->GetKind(), 2);
  EXPECT_EQ(canvas->GetTextureSize(), 256);
  EXPECT_EQ(canvas->GetTextureCount(), 6 * 2 * 2);
  struct Case {
    double yaw, pitch;
    int face;
  } cases[] = {{0, 0, 2}, {90, 0, 3}, {180, 0, 0}, {270, 0, 1}, {0, 80, 5}, {0, -80, 4}, {135, 80, 5}};
  for (const Case& c : cases) {
    canvas->SetView({c.yaw, c.pitch, 50});
    const wxImage shot = Shot();
    EXPECT_TRUE(SameColour(shot, 400, 200, kFace[c.face], 2)) << "yaw " << c.yaw << " pitch " << c.pitch;
  }
  canvas->SetView({45, 30, 90});  // an edge and a corner of the cube in view
  SaveShot(Shot(), "viewer_cube");
}

TEST_F(ViewerCube, TileEdgesKeepTheirColour) {
  // At yaw 0 the centre of face 2 is where four of its 512-texel tiles meet; zoomed in, a
  // texel spans several pixels, and a border colour blended in would darken a white picture.
  Open(800, 400);
  wxImage white(6144, 1024);
  white.SetRGB(wxRect(0, 0, 6144, 1024), 255, 255, 255);
  canvas->SetPanorama(white, 2);
  Pump();
  ASSERT_EQ(canvas->GetTextureSize(), 512);
  canvas->SetView({0, 0, 10});
  const wxImage shot = Shot();
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      EXPECT_GE(shot.GetRed(400 + dx, 200 + dy), 250) << dx << "," << dy;
      EXPECT_GE(shot.GetBlue(400 + dx, 200 + dy), 250) << dx << "," << dy;
    }
}

TEST_F(ViewerCube, AStripTooShortForSixFacesShowsNothing) {
  Open(800, 400);
  wxLogNull quiet;
  canvas->SetPanorama(FaceStrip(600).GetSubImage(wxRect(0, 0, 3000, 600)), 2);
  Pump();
  EXPECT_FALSE(canvas->HasTextures());
  const wxImage shot = Shot();
  EXPECT_TRUE(SameColour(shot, 400, 200, *wxBLACK, 0));
}

}  // namespace
