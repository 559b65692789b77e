// The control-point canvas in a real window, 400 x 300 pixels: the hit box at each scale,
// overlapping labels, label colours and placement, the magnifier, and drags that end outside.
#include "cp_test_support.h"

#include "shell/events/CPEvent.h"
#include "ui/MPImageCtrl.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <memory>
#include <vector>

using namespace cp_test;

namespace {

struct Sent {
  int mode;
  int pointNr;
  wxRealPoint point;
};

class CPCanvasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartToolkit(); }

  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "cp canvas", wxPoint(40, 40), wxSize(600, 500));
    holder = new wxWindow(frame, wxID_ANY);
    canvas = new MPImageCtrl(holder, 2746, wxPoint(0, 0), wxSize(400, 300));
    holder->Bind(qvEVT_CP, [this](CPEvent& e) {
      sent.push_back({e.GetMode(), e.GetPointNr(), e.GetPoint()});
    });
    frame->Show();
    Flush();
    ASSERT_EQ(canvas->GetClientSize(), wxSize(400, 300));
  }
  void TearDown() override {
    frame->Destroy();
    Flush();
  }

  // A 400 x 300 picture in four grey levels by quadrant, filling the window at scale 1.
  void Show(double scale = 1.0, int w = 400, int h = 300) {
    auto image = std::make_shared<wxImage>(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image->SetRGB(x, y, x % 256, y % 256, 128);
    canvas->SetImage(image);
    canvas->SetScale(scale, false);
    Flush();
  }

  wxImage Rendered() {
    wxBitmap bitmap(400, 300, 24);
    {
      wxMemoryDC dc(bitmap);
      canvas->Render(dc);
    }
    return bitmap.ConvertToImage();
  }

  static wxColour At(const wxImage& image, wxPoint p) {
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
  }

  wxPoint Screen(wxRealPoint p) const {
    const wxRealPoint w = canvas->ImageToScreen(p.x, p.y);
    return wxPoint(static_cast<int>(w.x), static_cast<int>(w.y));
  }

  wxFrame* frame = nullptr;
  wxWindow* holder = nullptr;
  MPImageCtrl* canvas = nullptr;
  std::vector<Sent> sent;
};

TEST_F(CPCanvasTest, HitBoxIsThreeWindowPixelsAtEveryScale) {
  struct Case {
    double scale;
    double offset;  // image pixels from the point
    bool hits;
  } cases[] = {
      {1.0, 2.9, true},    {1.0, 3.0, false},   {1.0, -2.9, true},  {1.0, -3.0, false},
      {0.25, 11.9, true},  {0.25, 12.0, false}, {2.0, 1.9, true},   {2.0, 2.0, false},
  };
  const wxRealPoint q(200, 150);
  for (const Case& c : cases) {
    Show(c.scale);
    canvas->SetPoints({wxRealPoint(20, 20), q});
    // Far from any label box: only the distance counts.
    const wxPoint nowhere(-50, -50);
    for (const wxRealPoint p : {wxRealPoint(q.x + c.offset, q.y), wxRealPoint(q.x, q.y + c.offset)})
      EXPECT_EQ(canvas->HitTest(nowhere, p), c.hits ? 1 : -1)
          << "scale " << c.scale << " offset " << c.offset;
  }
}

TEST_F(CPCanvasTest, OverlappingLabelsPickTheOneDrawnLater) {
  Show();
  canvas->SetPoints({wxRealPoint(100, 100), wxRealPoint(104, 102)});
  Rendered();
  const std::vector<wxRect>& boxes = canvas->GetLabelBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  wxRect both = boxes[0];
  both.Intersect(boxes[1]);
  ASSERT_FALSE(both.IsEmpty());
  const wxPoint press(both.x + both.width / 2, both.y + both.height / 2);
  Click(canvas, press);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].mode, CPEVENT_POINT_SELECTED);
  EXPECT_EQ(sent[0].pointNr, 1);
  EXPECT_EQ(canvas->GetState(), MPImageCtrl::kSelected);
}

TEST_F(CPCanvasTest, LabelColoursRepeatEveryNinePoints) {
  Show();
  std::vector<wxRealPoint> points;
  for (int i = 0; i < 11; ++i) points.emplace_back(30 + 30 * i, 60 + 15 * (i % 2));
  canvas->SetPoints(points);
  const wxImage shot = Rendered();
  struct Case {
    int n;
    const char* fill;
    const char* border;
  } cases[] = {{0, "BLUE", "WHITE"}, {1, "GREEN", "WHITE"}, {2, "CYAN", "BLACK"},
               {9, "BLUE", "WHITE"}, {10, "GREEN", "WHITE"}};
  for (const Case& c : cases) {
    const wxRect box = canvas->GetLabelBoxes()[static_cast<std::size_t>(c.n)];
    // The outline in the text colour (its corner pixels are smoothed).
    EXPECT_EQ(At(shot, box.GetTopLeft() + wxPoint(0, 2)), wxTheColourDatabase->Find(c.border)) << c.n;
    EXPECT_EQ(At(shot, box.GetTopLeft() + wxPoint(1, 1)), wxTheColourDatabase->Find(c.fill)) << c.n;
  }
  // The cross is white with an open centre.
  const wxPoint centre = Screen(points[4]);
  EXPECT_EQ(At(shot, centre + wxPoint(-3, 0)), *wxWHITE);
  EXPECT_NE(At(shot, centre), *wxWHITE);
}

TEST_F(CPCanvasTest, SelectedAndNewPointsHaveTheirOwnLook) {
  Show();
  canvas->SetPoints({wxRealPoint(100, 100), wxRealPoint(200, 100)});
  canvas->SelectPoint(0);
  wxImage shot = Rendered();
  EXPECT_EQ(At(shot, canvas->GetLabelBoxes()[0].GetTopLeft() + wxPoint(1, 1)), *wxRED);
  // A click on free image area places a new point, drawn in black on yellow.
  Click(canvas, wxPoint(300, 200));
  EXPECT_EQ(canvas->GetState(), MPImageCtrl::kNewPoint);
  EXPECT_EQ(canvas->GetNewPoint(), wxRealPoint(300, 200));
  shot = Rendered();
  // A new point's label keeps off the lower right (the magnifier's place): left of it.
  EXPECT_EQ(At(shot, wxPoint(300 - 12, 206)), wxTheColourDatabase->Find("YELLOW"));
}

TEST_F(CPCanvasTest, LabelsNearTheLowerRightCornerMoveAway) {
  Show();
  struct Case {
    wxRealPoint point;
    bool right, below;
  } cases[] = {
      {{100, 100}, true, true}, {{395, 100}, false, true}, {{100, 295}, true, false},
      {{395, 295}, false, false},
  };
  for (const Case& c : cases) {
    canvas->SetPoints({c.point});
    Rendered();
    const wxRect box = canvas->GetLabelBoxes()[0];
    const wxPoint p = Screen(c.point);
    EXPECT_EQ(box.x > p.x, c.right) << c.point.x << "," << c.point.y;
    EXPECT_EQ(box.y > p.y, c.below) << c.point.x << "," << c.point.y;
    EXPECT_TRUE(wxRect(0, 0, 400, 300).Contains(box)) << c.point.x << "," << c.point.y;
  }
}

TEST_F(CPCanvasTest, MagnifierEnlargesAroundTheMouseBelowFourHundredPercent) {
  for (const double scale : {1.0, 3.96, 4.0}) {
    Show(scale);
    canvas->ShowPoint(wxRealPoint(100, 80));
    Mouse(canvas, wxEVT_ENTER_WINDOW, Screen(wxRealPoint(100, 80)));
    Mouse(canvas, wxEVT_MOTION, Screen(wxRealPoint(100, 80)));
    ASSERT_TRUE(canvas->IsMouseInside());
    const wxImage shot = Rendered();
    const wxRect shown = canvas->GetMagnifierRect();
    if (scale >= 4.0) {
      EXPECT_TRUE(shown.IsEmpty()) << scale;
      continue;
    }
    ASSERT_EQ(shown.GetSize(), wxSize(100, 100)) << scale;
    // Each image pixel becomes a 4 x 4 block: block (j, i) is pixel (99 + j - 12, 79 + i - 12)
    // of the 25 x 25 around the focus, the focus pixel 13 blocks in.
    const wxImage& big = canvas->GetMagnifiedImage();
    const wxPoint focus(100, 80);
    for (const wxPoint block : {wxPoint(2, 3), wxPoint(20, 7)}) {
      const int sx = focus.x - 13 + block.x;
      const int sy = focus.y - 13 + block.y;
      EXPECT_EQ(big.GetRed(block.x * 4 + 1, block.y * 4 + 1), sx % 256);
      EXPECT_EQ(big.GetGreen(block.x * 4 + 1, block.y * 4 + 1), sy % 256);
    }
    // The frame shows inverted, the inside as it is.
    const wxPoint corner = shown.GetTopLeft() + wxPoint(0, 10);
    EXPECT_EQ(At(shot, corner).Red(), 255 - big.GetRed(0, 10)) << scale;
    EXPECT_EQ(At(shot, shown.GetTopLeft() + wxPoint(10, 10)).Red(), big.GetRed(10, 10));
  }
  Mouse(canvas, wxEVT_LEAVE_WINDOW, wxPoint(500, 10));
  Show(1.0);
  Rendered();
  EXPECT_TRUE(canvas->GetMagnifierRect().IsEmpty());
}

TEST_F(CPCanvasTest, DragReleasedOutsideReportsOneMoveToTheEdge) {
  Show();
  canvas->SetPoints({wxRealPoint(100, 100)});
  Drag(canvas, {wxPoint(100, 100), wxPoint(200, 120), wxPoint(380, 130), wxPoint(520, 140)});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].mode, CPEVENT_POINT_SELECTED);
  EXPECT_EQ(sent[1].mode, CPEVENT_POINT_MOVED);
  EXPECT_EQ(sent[1].pointNr, 0);
  // Beyond the right edge the point stays on it: x = image width.
  EXPECT_EQ(sent[1].point, wxRealPoint(400, 140));
  EXPECT_EQ(canvas->GetPoints()[0], sent[1].point);
}

TEST_F(CPCanvasTest, NewPointReleasedOutsideIsStillReported) {
  Show();
  Drag(canvas, {wxPoint(50, 60), wxPoint(70, 80), wxPoint(450, 90)});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].mode, CPEVENT_NEW_POINT);
  EXPECT_EQ(sent[0].point, wxRealPoint(70, 80));
  EXPECT_EQ(sent[1].mode, CPEVENT_RIGHT_CLICK);
  // A press and release on the same point that did not move reports nothing.
  sent.clear();
  canvas->SetPoints({wxRealPoint(100, 100)});
  Click(canvas, wxPoint(100, 100));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].mode, CPEVENT_POINT_SELECTED);
  // Presses outside the picture do nothing.
  sent.clear();
  Show(0.5);
  Click(canvas, wxPoint(5, 5));
  EXPECT_TRUE(sent.empty());
}

TEST_F(CPCanvasTest, RealDragOutOfTheWindowEndsWithOneMove) {
  Show();
  canvas->SetPoints({wxRealPoint(100, 100)});
  wxUIActionSimulator sim;
  const wxPoint start = canvas->ClientToScreen(wxPoint(100, 100));
  sim.MouseMove(start);
  Flush();
  sim.MouseDown();
  Flush();
  for (int step = 1; step <= 6; ++step) {
    sim.MouseMove(start + wxPoint(0, 60 * step));  // down and out of the window
    Flush();
  }
  sim.MouseUp();
  Flush();
  int moves = 0;
  for (const Sent& s : sent) moves += s.mode == CPEVENT_POINT_MOVED;
  ASSERT_EQ(moves, 1);
  EXPECT_EQ(sent.back().point.y, 300);
  EXPECT_FALSE(canvas->HasCapture());
}

}  // namespace
