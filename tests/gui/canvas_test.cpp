// The 2D canvases in a real window: placement, clamping, scroll-bar reports, fitting, resizing,
// the circle drag and wheel, and the cached bitmap.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>

#include <memory>
#include <optional>

#include "shell/events/CircleChangeEvent.h"
#include "shell/events/ScrollBarEvent.h"
#include "shell/events/wxImageZoomEvent.h"
#include "ui/Canvas2DCircleCrop.h"
#include "ui/Canvas2DPrePano.h"

namespace {

// Starts the toolkit when no test main has done it yet.
class WxEnvironment : public ::testing::Environment {
 public:
  // The guard lets this file share a program with a test main that has already made the app
  // object: then only the image handlers are added. The app instance has to be set before
  // wxEntryStart, which otherwise makes one of its own.
  void SetUp() override {
    if (!wxTheApp) {
      // Static because the toolkit takes argc by reference and can go on using the arguments after
      // this method returns.
      static int argc = 1;
      static char name[] = "canvas_test";
      static char* argv[] = {name, nullptr};
      wxApp::SetInstance(new wxApp);
      ASSERT_TRUE(wxEntryStart(argc, argv));
      wxTheApp->CallOnInit();
    }
    wxInitAllImageHandlers();
  }
};
// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it; the pointer is never read.
[[maybe_unused]] ::testing::Environment* const wxEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Handling one event can post another, and showing or resizing a window brings native events as
// well, so both queues are emptied five times before a test looks at the result.
void Flush() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
}

std::shared_ptr<wxImage> Picture(int w, int h) {
  auto image = std::make_shared<wxImage>(w, h);
  image->SetRGB(wxRect(0, 0, w, h), 40, 90, 160);
  return image;
}

// A frame holding one canvas whose drawable area is 400 x 300 (client 410 x 310).
template <class Canvas>
class CanvasTest : public ::testing::Test {
 protected:
  // The holder stands between frame and canvas because a frame stretches its only child over its
  // whole client area. That way the holder is stretched and the canvas keeps its 410 x 310. The
  // handlers sit on the holder, the canvas's parent, and record what the canvas reports.
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxDefaultPosition, wxSize(600, 500));
    holder = new wxWindow(frame, wxID_ANY);
    canvas = new Canvas(holder, 10039, wxPoint(0, 0), wxSize(410, 310));
    holder->Bind(qvEVT_SCROLLBAR, [this](ScrollBarEvent& e) { bars.emplace(e); });
    holder->Bind(qvEVT_IMAGE_ZOOM, [this](wxImageZoomEvent& e) { zoom = e.GetScale(); });
    holder->Bind(qvEVT_CIRCLE_CHANGE, [this](CircleChangeEvent& e) { circles.push_back(e.GetCenterX()); radius = e.GetRadius(); });
    frame->Show();
    Flush();
    // The expected origins and clamps below are worked out from this size, so a different one ends
    // the test here.
    ASSERT_EQ(canvas->GetClientSize(), wxSize(410, 310));
  }
  // Destroy only queues the frame for deletion. Flush carries that out while the fixture, which
  // the bound handlers point to, still exists.
  void TearDown() override { frame->Destroy(); Flush(); }

  void Show(int w, int h, double scale) {
    canvas->SetImage(Picture(w, h));
    canvas->SetScale(scale, false);
    Flush();
  }
  // Coordinates are relative to the canvas, margin included. ProcessEvent runs the handler before
  // returning, so the canvas's own state can be checked at once. With a delta of 120, a wheel
  // value of 120 is one notch.
  void Mouse(wxEventType type, int x, int y, bool leftDown, int wheel = 0) {
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(x, y));
    e.m_leftDown = leftDown;
    e.m_wheelRotation = wheel;
    e.m_wheelDelta = 120;
    e.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(e);
  }

  wxFrame* frame = nullptr;
  wxWindow* holder = nullptr;
  Canvas* canvas = nullptr;
  // Empty until a report arrives, so a test can reset it and then tell a new report from an old
  // one.
  std::optional<ScrollBarEvent> bars;
  std::optional<double> zoom;
  // Holds the centre x of each circle report in order, so repeated reports show up too; radius
  // keeps just the latest, with -1 for none yet.
  std::vector<double> circles;
  double radius = -1;
};

using PanoCanvasTest = CanvasTest<Canvas2DPrePano>;
using CircleCanvasTest = CanvasTest<Canvas2DCircleCrop>;

TEST_F(PanoCanvasTest, SmallPictureSitsCentredAndDoesNotMove) {
  Show(100, 50, 1.0);
  // Half the spare room on each side: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
  EXPECT_EQ(canvas->GetDrawOrigin(), wxRealPoint(150, 125));
  Mouse(wxEVT_LEFT_DOWN, 200, 150, true);
  Mouse(wxEVT_MOTION, 260, 190, true);
  Mouse(wxEVT_LEFT_UP, 260, 190, false);
  EXPECT_EQ(canvas->GetDrawOrigin(), wxRealPoint(150, 125));
  // Window and image coordinates meet at the margin plus the origin.
  EXPECT_EQ(canvas->ImageToScreen(10, 20), wxRealPoint(165, 150));
  EXPECT_EQ(canvas->ScreenToImage(165, 150), wxRealPoint(10, 20));
  // With the margin of 5 the picture covers window columns 155 to 254: the left edge belongs to
  // it, the right edge at 5 + 150 + 100 = 255 does not.
  EXPECT_TRUE(canvas->IsInsideImage(wxPoint(155, 130)));
  EXPECT_FALSE(canvas->IsInsideImage(wxPoint(154, 130)));
  EXPECT_FALSE(canvas->IsInsideImage(wxPoint(255, 130)));
}

TEST_F(PanoCanvasTest, LargePictureClampsTheOffsetAndAsksForBothBars) {
  Show(1000, 500, 1.0);
  // The offset counts from the centred position, so its limit is half the overhang either way:
  // (1000 - 400) / 2 = 300 and (500 - 300) / 2 = 100. The last case lies within both limits and
  // passes unchanged.
  struct Case {
    double x, y, expectX, expectY;
  } cases[] = {{1000, 1000, 300, 100}, {-1000, -1000, -300, -100}, {20, -30, 20, -30}};
  for (const Case& c : cases) {
    bars.reset();
    canvas->ScrollTo(c.x, c.y, true);
    Flush();
    EXPECT_EQ(canvas->GetViewOffset(), wxRealPoint(c.expectX, c.expectY));
    ASSERT_TRUE(bars);
    EXPECT_TRUE(bars->IsHorizontalNeeded());
    EXPECT_TRUE(bars->IsVerticalNeeded());
    EXPECT_EQ(bars->GetScaledWidth(), 1000);
    EXPECT_EQ(bars->GetOffsetX(), static_cast<int>(c.expectX));
  }
  // A drag pans by the pointer's way divided by the scale.
  canvas->ScrollTo(0, 0, false);
  Mouse(wxEVT_LEFT_DOWN, 200, 150, true);
  Mouse(wxEVT_MOTION, 150, 140, true);
  Mouse(wxEVT_LEFT_UP, 150, 140, false);
  // The offset moves against the pointer: 50 left and 10 up at scale 1 give +50 and +10.
  EXPECT_EQ(canvas->GetViewOffset(), wxRealPoint(50, 10));
}

TEST_F(PanoCanvasTest, ExactFitNeedsNoBar) {
  // The width equals the drawable 400 exactly, the border case: a bar is needed only once the
  // picture is larger than the area.
  Show(400, 100, 1.0);
  bars.reset();
  canvas->ScrollTo(0, 0, true);
  Flush();
  ASSERT_TRUE(bars);
  EXPECT_FALSE(bars->IsHorizontalNeeded());
  EXPECT_FALSE(bars->IsVerticalNeeded());
}

TEST_F(PanoCanvasTest, FitAndWheelReportTheScale) {
  Show(800, 200, 1.0);
  canvas->FitToWindow(true);
  Flush();
  // The tighter side decides: 400 / 800 = 0.5 against 300 / 200 = 1.5.
  EXPECT_DOUBLE_EQ(canvas->GetScale(), 0.5);
  ASSERT_TRUE(zoom);
  EXPECT_DOUBLE_EQ(*zoom, 0.5);
  Mouse(wxEVT_MOUSEWHEEL, 100, 100, false, 120);
  Flush();
  EXPECT_DOUBLE_EQ(canvas->GetScale(), 0.54);
  EXPECT_DOUBLE_EQ(*zoom, 0.54);
}

TEST_F(PanoCanvasTest, FitWithoutAPictureOrAreaKeepsTheScale) {
  // No picture has been set yet, so there is no size to fit and 0.7 has to survive.
  canvas->SetScale(0.7, false);
  canvas->FitToWindow(false);
  EXPECT_DOUBLE_EQ(canvas->GetScale(), 0.7);
  canvas->SetSize(8, 8);  // drawable area below zero
  Flush();
  canvas->SetImage(Picture(100, 100));
  canvas->FitToWindow(false);
  EXPECT_DOUBLE_EQ(canvas->GetScale(), 0.7);
}

TEST_F(PanoCanvasTest, ResizeRemeasuresAtTheSameScale) {
  Show(100, 50, 1.0);
  canvas->SetSize(610, 410);
  Flush();
  EXPECT_EQ(canvas->GetDrawableSize(), wxSize(600, 400));
  // Centred anew in the larger area: (600 - 100) / 2 = 250 and (400 - 50) / 2 = 175.
  EXPECT_EQ(canvas->GetDrawOrigin(), wxRealPoint(250, 175));
  EXPECT_DOUBLE_EQ(canvas->GetScale(), 1.0);
}

TEST_F(PanoCanvasTest, KeepsThePictureItWasGivenAndBuildsItsBitmapOnce) {
  std::shared_ptr<wxImage> picture = Picture(3000, 2000);
  // The weak pointer watches without owning. After the move the test holds no reference, so the
  // picture lives only as long as the canvas keeps it.
  std::weak_ptr<wxImage> watch = picture;
  canvas->SetImage(std::move(picture));
  canvas->FitToWindow(false);
  for (int i = 0; i < 3; ++i) {
    canvas->Refresh();
    canvas->Update();
    Flush();
  }
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(canvas->GetBitmapBuildCount(), 1);
  canvas->Clear();
  EXPECT_TRUE(watch.expired());
  // Fitting had set the scale to 400 / 3000, about 0.13, so 1.0 here shows that Clear resets it.
  EXPECT_DOUBLE_EQ(canvas->GetScale(), 1.0);
}

TEST_F(CircleCanvasTest, CircleDragStaysInsideThePicture) {
  Show(100, 50, 1.0);
  canvas->SetMode(Canvas2DCircleCrop::kCircleMode);
  canvas->SetCircle(50, 25, 20);
  canvas->ShowCircle(true);
  // At scale 1 the press lands on image point (45, 20), off the centre (50, 25). The centre moves
  // by the pointer's way and does not jump to the pointer: 30 right makes 80.
  Mouse(wxEVT_LEFT_DOWN, 200, 150, true);
  Mouse(wxEVT_MOTION, 230, 150, true);  // to (80, 25)
  Mouse(wxEVT_MOTION, 260, 150, true);  // would be (110, 25): outside, stays
  Mouse(wxEVT_LEFT_UP, 260, 150, false);
  Flush();
  EXPECT_DOUBLE_EQ(canvas->GetCenterX(), 80);
  EXPECT_DOUBLE_EQ(canvas->GetCenterY(), 25);
  // One report for the whole drag; the refused move adds none.
  EXPECT_EQ(circles, std::vector<double>{80});
  // The picture itself did not pan in circle mode.
  EXPECT_EQ(canvas->GetDrawOrigin(), wxRealPoint(150, 125));
}

TEST_F(CircleCanvasTest, WheelInCircleModeChangesTheRadiusButNotBelowOne) {
  Show(100, 50, 1.0);
  canvas->SetMode(Canvas2DCircleCrop::kCircleMode);
  canvas->SetCircle(50, 25, 2.0);  // step 0.02
  Mouse(wxEVT_MOUSEWHEEL, 10, 10, false, 120);
  Flush();
  EXPECT_DOUBLE_EQ(canvas->GetRadius(), 2.02);
  EXPECT_DOUBLE_EQ(radius, 2.02);
  // Far more notches than it takes to get from 2.02 to 1, so the lower limit has to hold against
  // repeated steps.
  for (int i = 0; i < 200; ++i) Mouse(wxEVT_MOUSEWHEEL, 10, 10, false, -120);
  Flush();
  EXPECT_DOUBLE_EQ(canvas->GetRadius(), 1.0);
  // In circle mode the wheel leaves the zoom alone.
  EXPECT_DOUBLE_EQ(canvas->GetScale(), 1.0);
}

TEST_F(CircleCanvasTest, ClearResetsTheCircleButKeepsItsVisibility) {
  Show(100, 50, 1.0);
  canvas->SetCircle(50, 25, 20);
  canvas->ShowCircle(true);
  canvas->Clear();
  EXPECT_EQ(canvas->GetRadius(), 0);
  EXPECT_EQ(canvas->GetCenterX(), 0);
  // Visibility is separate from the circle's numbers: Clear zeroes the centre and radius and drops
  // the picture, yet the circle stays switched on.
  EXPECT_TRUE(canvas->IsCircleShown());
  EXPECT_FALSE(canvas->GetImage());
}

}  // namespace
