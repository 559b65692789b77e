/*
 * Checks the viewer where its window or picture is not ready: hidden, without a size, or given an
 * unusable image. The tests compare what the canvas reports about its textures with the pixels it
 * paints, since either could be right alone. Opening, painting and mouse input come from the
 * shared window fixture.
 */
#include <wx/log.h>

#include "tests/gui/viewer_test_support.h"

namespace {

using namespace viewer_test;

// Collects the error lines the viewer logs.
class LogCapture : public wxLog {
 public:
  // SetActiveTarget returns the target it replaces, which the destructor puts back, so messages
  // are captured only while this object lives.
  LogCapture() : m_old(wxLog::SetActiveTarget(this)) {}
  ~LogCapture() override { wxLog::SetActiveTarget(m_old); }
  wxString text;

 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { text += msg + "\n"; }

 private:
  wxLog* m_old;
};

using ViewerLifecycle = ViewerWindow;

TEST_F(ViewerLifecycle, APanoramaSetBeforeShowAppearsOnTheFirstPaint) {
  Open(800, 400, false);
  canvas->SetPanorama(BlockPanorama(), 1);
  EXPECT_FALSE(canvas->HasTextures());  // nothing can be uploaded yet
  ShowFrame();
  EXPECT_TRUE(canvas->HasTextures());
  canvas->SetView({30, 15, 50});
  const wxImage shot = Shot();
  // The window's centre shows the point looked at. Whole-number division gives 2100 / 300 = 7 and
  // 1050 / 300 = 3, so block 7, 3 is expected.
  EXPECT_TRUE(SameColour(shot, 400, 200, BlockColour(2100 / 300, 1050 / 300)));
}

TEST_F(ViewerLifecycle, AnEmptyPictureIsRefusedAndPaintsBlack) {
  Open(800, 400);
  canvas->SetPanorama(BlockPanorama(), 0);
  Pump();
  ASSERT_TRUE(canvas->HasTextures());
  // Installed after the good picture is up, so the text holds only what follows.
  LogCapture log;
  canvas->SetPanorama(wxImage(), 1);
  Pump();
  EXPECT_FALSE(canvas->HasTextures());
  EXPECT_NE(log.text.find("empty"), wxString::npos) << log.text;
  const wxImage shot = Shot();
  for (int x : {0, 400, 799}) EXPECT_TRUE(SameColour(shot, x, 200, *wxBLACK, 0));
}

TEST_F(ViewerLifecycle, AnImageOfNeitherShapeOnAFreshCanvasDrawsNothing) {
  Open(800, 400);
  // 1000 x 700 is about 1.43 to 1, neither the 2 to 1 of a full sphere nor the 6 to 1 of a cube
  // strip.
  canvas->SetPanorama(BlockPanorama(1000, 700), 0);
  Pump();
  EXPECT_EQ(canvas->GetKind(), 0);
  EXPECT_FALSE(canvas->HasTextures());
  EXPECT_TRUE(SameColour(Shot(), 400, 200, *wxBLACK, 0));
}

TEST_F(ViewerLifecycle, DeletingTexturesWhileHiddenWaitsForTheContext) {
  Open(800, 400);
  canvas->SetPanorama(BlockPanorama(), 0);
  Pump();
  frame->Hide();
  Pump();
  // The canvas must report no textures at once, even while hidden.
  canvas->DeleteTextures();
  EXPECT_FALSE(canvas->HasTextures());
  EXPECT_EQ(canvas->GetTextureCount(), 0);
  ShowFrame();
  EXPECT_TRUE(SameColour(Shot(), 400, 200, *wxBLACK, 0));
  // The canvas still takes a new picture afterwards.
  canvas->SetPanorama(BlockPanorama(), 0);
  EXPECT_TRUE(canvas->HasTextures());
}

TEST_F(ViewerLifecycle, AClickBeforeAnySizeSetsNoLimit) {
  // A canvas that has had no size event yet.
  frame = new wxFrame(nullptr, wxID_ANY, "viewer");
  canvas = new panoInteractiveCanvas(frame, nullptr, wxID_ANY, wxDefaultPosition, wxSize(0, 0));
  ASSERT_FALSE(canvas->GetGeometry().HasSize());
  canvas->SetLimitMode(0);
  Mouse(wxEVT_LEFT_DOWN, 10, 10);
  Mouse(wxEVT_LEFT_UP, 10, 10);
  // The lower pan limit is still -180; a click that set a limit would have moved it.
  EXPECT_EQ(canvas->m_limits.pan.minimum, -180);
  // With no size there is no angle for a pixel, so the result is empty.
  EXPECT_FALSE(canvas->ScreenToYawPitch(10, 10, ViewAngles{}).has_value());
  EXPECT_EQ(canvas->GetGeometry().aspect, 1);
  // Ticks with a drag on and no size move nothing and stay finite.
  Mouse(wxEVT_MOTION, 50, 30);
  Tick();
  EXPECT_TRUE(std::isfinite(canvas->GetView().yaw));
  EXPECT_EQ(canvas->GetView().yaw, 0);
}

}  // namespace
