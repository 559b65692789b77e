/*
 * Compares what the viewer draws of a spherical panorama with what the angles predict. The fixture
 * loads the coloured blocks into an 800 x 400 window; the tests then set, drag or zoom the view,
 * take a shot and look up pixels. The expected block comes from plain arithmetic at the window's
 * centre, and from ScreenToYawPitch across the window.
 */
#include "tests/gui/viewer_test_support.h"

namespace {

using namespace viewer_test;

class ViewerSphere : public ViewerWindow {
 protected:
  void SetUp() override {
    ViewerWindow::SetUp();
    Open(800, 400);
    canvas->SetPanorama(BlockPanorama(), 0);
    Pump();
  }

  // Every point of a 5 x 5 grid that lies clearly inside a block shows that block.
  void ExpectGridMatches(const char* what) {
    const wxImage shot = Shot();
    ASSERT_TRUE(shot.IsOk());
    int checked = 0;
    for (int gy = 0; gy < 5; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        const int x = 40 + gx * 180, y = 20 + gy * 90;
        const BlockAt b = BlockOfDirection(*canvas->ScreenToYawPitch(x, y, ViewAngles{}));
        // Within a degree of a block edge, rounding or smoothing could show the neighbour's
        // colour.
        if (b.edgeGap < 1) continue;
        ++checked;
        EXPECT_TRUE(SameColour(shot, x, y, BlockColour(b.column, b.row))) << what << " at " << x << "," << y;
      }
    // Without this floor a view whose 25 points mostly lie near edges would pass almost unchecked.
    EXPECT_GE(checked, 12) << what;
  }
};

TEST_F(ViewerSphere, LoadsTilesFromTheImageShape) {
  EXPECT_EQ(canvas->GetKind(), 1);
  EXPECT_TRUE(canvas->HasTextures());
  EXPECT_EQ(canvas->GetTextureCount(), 15 * 8);
}

TEST_F(ViewerSphere, CentreShowsTheBlockOfTheView) {
  // These views aim at the middle of each of the 12 x 6 blocks: yaw 15 gives column 1950, block 6,
  // and pitch -75 gives row 150, block 0.
  for (double yaw = 15; yaw < 360; yaw += 30)
    for (double pitch : {-75.0, -45.0, -15.0, 15.0, 45.0, 75.0}) {
      canvas->SetView({yaw, pitch, 50});
      const wxImage shot = Shot();
      ASSERT_TRUE(shot.IsOk());
      // The centre looks at image column (1800 + 10 yaw) mod 3600 and row 900 + 10 pitch.
      const int column = static_cast<int>(1800 + 10 * yaw) % 3600, row = static_cast<int>(900 + 10 * pitch);
      EXPECT_TRUE(SameColour(shot, 400, 200, BlockColour(column / 300, row / 300))) << "yaw " << yaw << " pitch " << pitch;
    }
}

TEST_F(ViewerSphere, WindowPointsShowTheBlockAtTheirDirection) {
  const ViewAngles views[] = {{0, 0, 50}, {100, 30, 70}, {250, -60, 90}, {340, 80, 40}};
  for (const ViewAngles& v : views) {
    canvas->SetView(v);
    ExpectGridMatches("view");
  }
  canvas->SetView({100, 30, 70});
  SaveShot(Shot(), "viewer_sphere");
}

TEST_F(ViewerSphere, LeftDragTurnsRightAndTheWheelZooms) {
  canvas->m_inertia = false;
  canvas->SetView({0, 0, 50});
  Mouse(wxEVT_LEFT_DOWN, 300, 200);
  Mouse(wxEVT_MOTION, 500, 200);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_NEAR(canvas->GetView().yaw, 27.89, 0.01);
  EXPECT_NEAR(canvas->GetView().pitch, 0, 1e-9);
  Mouse(wxEVT_LEFT_UP, 500, 200);
  Tick();  // without inertia the motion ends with the drag
  EXPECT_FALSE(canvas->IsTimerRunning());
  const double yaw = canvas->GetView().yaw;
  const wxImage shot = Shot();
  const int column = static_cast<int>(1800 + 10 * yaw) % 3600;
  // Yaw 27.89 gives column 2078, block 6; pitch 0 gives row 900, where block row 3 begins.
  EXPECT_TRUE(SameColour(shot, 400, 200, BlockColour(column / 300, 3)));
  ExpectGridMatches("after the drag");

  Mouse(wxEVT_MOUSEWHEEL, 400, 200, 120);
  EXPECT_DOUBLE_EQ(canvas->GetView().fov, 47.5);
  ExpectGridMatches("after a wheel notch");
}

}  // namespace
