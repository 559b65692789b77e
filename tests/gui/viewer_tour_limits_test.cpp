/*
 * Exercises the pan, tilt and zoom limits through the same mouse events and shots a user's actions
 * would lead to. A limit mode is chosen first, then a click stores the angle under the mouse, and
 * the lines are looked for as pure red or white pixels in the shot. The last test turns on the
 * preview, where the limits hold the view back during a drag.
 */
#include "tests/gui/viewer_test_support.h"

namespace {

using namespace viewer_test;

bool IsLineRed(const wxImage& shot, int x, int y) {
  // No block can pass for a line: block red reaches 228, but block green is never below 60.
  return shot.GetRed(x, y) > 200 && shot.GetGreen(x, y) < 40 && shot.GetBlue(x, y) < 40;
}

class ViewerTourLimits : public ViewerWindow {
 protected:
  void SetUp() override {
    ViewerWindow::SetUp();
    Open(800, 400);
    canvas->SetPanorama(BlockPanorama(), 0);
    // Without inertia the view stops with the drag, so the yaw read afterwards is settled.
    canvas->m_inertia = false;
    Pump();
  }
};

TEST_F(ViewerTourLimits, APanMinimumClickedAtTheCentreDrawsARedLineThere) {
  canvas->SetView({30, 10, 50});
  canvas->SetLimitMode(0);
  canvas->ShowLimits(true);
  Mouse(wxEVT_LEFT_DOWN, 400, 200);
  Mouse(wxEVT_LEFT_UP, 400, 200);
  EXPECT_EQ(canvas->GetLimitMode(), -1);
  EXPECT_NEAR(canvas->m_limits.pan.minimum, 30, 1e-9);
  const wxImage shot = Shot();
  // Starts outside the window, so a shot without red leaves a distance of 600 and fails the check
  // below.
  int nearest = 1000;
  for (int x = 0; x < 800; ++x)
    if (IsLineRed(shot, x, 200) && std::abs(x - 400) < std::abs(nearest - 400)) nearest = x;
  EXPECT_LE(std::abs(nearest - 400), 1) << "nearest red pixel at " << nearest;
  SaveShot(shot, "viewer_limits");
}

TEST_F(ViewerTourLimits, ATiltMinimumClickSetsTheTiltUnderTheMouse) {
  canvas->SetView({30, 10, 50});
  canvas->SetLimitMode(2);
  Mouse(wxEVT_LEFT_DOWN, 400, 200);
  Mouse(wxEVT_LEFT_UP, 400, 200);
  EXPECT_NEAR(canvas->m_limits.tilt.minimum, 10, 1e-9);
}

TEST_F(ViewerTourLimits, ResetLimitsLeavesNoLineAndEndsTheMode) {
  canvas->ShowLimits(true);
  canvas->SetLimitMode(1);
  canvas->ResetLimits();
  EXPECT_EQ(canvas->GetLimitMode(), -1);
  EXPECT_EQ(canvas->m_limits.pan.maximum, 6000);
  EXPECT_EQ(canvas->m_limits.fov.minimum, 6000);
  // The full-range limits drew lines at the image seam (yaw 180); now nothing is drawn.
  canvas->SetView({180, 0, 50});
  const wxImage shot = Shot();
  for (int x = 0; x < 800; ++x) ASSERT_FALSE(IsLineRed(shot, x, 200)) << x;
}

TEST_F(ViewerTourLimits, TheCrosshairFollowsTheMouseInALimitMode) {
  canvas->SetView({0, 0, 50});
  canvas->SetLimitMode(3);
  Mouse(wxEVT_MOTION, 250, 120);
  const wxImage shot = Shot();
  // A white meridian through the mouse (a straight column at pitch 0) and a white parallel
  // through it, found where the window's column 150 meets the mouse's latitude.
  const auto white = [&](int x, int y) { return shot.GetRed(x, y) > 240 && shot.GetGreen(x, y) > 240 && shot.GetBlue(x, y) > 240; };
  const double latitude = canvas->ScreenToYawPitch(250, 120, ViewAngles{})->pitch;
  int rowAt150 = 0;
  // A parallel may curve across the window, so its row at column 150 need not be the mouse's row
  // 120. The search takes the row above the middle whose latitude is closest.
  for (int y = 0; y < 200; ++y)
    if (std::abs(canvas->ScreenToYawPitch(150, y, ViewAngles{})->pitch - latitude) <
        std::abs(canvas->ScreenToYawPitch(150, rowAt150, ViewAngles{})->pitch - latitude))
      rowAt150 = y;
  bool column = false, row = false;
  for (int d = -1; d <= 1; ++d) {
    // Both probes lie away from the mouse, at row 60 and column 150, so neither line can stand in
    // for the other.
    column = column || white(250 + d, 60);
    row = row || white(150, rowAt150 + d);
  }
  EXPECT_TRUE(column);
  EXPECT_TRUE(row) << "row " << rowAt150;
  SaveShot(shot, "viewer_crosshair");
}

TEST_F(ViewerTourLimits, PreviewModeKeepsTheWindowInsideTheLimits) {
  canvas->m_limits.pan = {-60, 60};
  canvas->m_limits.tilt = {-30, 30};
  canvas->SetPreviewMode(true);
  EXPECT_DOUBLE_EQ(canvas->GetView().fov, 40);
  EXPECT_DOUBLE_EQ(canvas->GetView().yaw, 0);
  // A long drag to the right stops before the window's right edge passes pan 60.
  Mouse(wxEVT_LEFT_DOWN, 400, 200);
  Mouse(wxEVT_MOTION, 700, 200);
  // Enough ticks, with the button held 300 pixels from the press, for the turn to run up against
  // the limit.
  for (int i = 0; i < 200; ++i) Tick();
  Mouse(wxEVT_LEFT_UP, 700, 200);
  Tick();
  const double yaw = canvas->GetView().yaw;
  // Shows that the drag did turn the view; a view stuck at yaw 0 would also meet the upper bounds.
  EXPECT_GT(yaw, 15);
  EXPECT_LT(yaw, 60);
  for (int y : {0, 399}) {
    const ViewAngles r = *canvas->ScreenToYawPitch(798, y, ViewAngles{});
    EXPECT_LT(PanOfDirection(r), 60) << y;
  }
}

}  // namespace
