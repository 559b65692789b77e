// The "Match Point" page over three grid6 views loaded in reverse path order: tabs and images
// agree, points are added, moved and deleted through injected mouse events, the partner image
// is chosen, removing an image renumbers, zoom stays in range, column widths are kept.
#include "cp_editor_fixture.h"
#include "cp_test_support.h"

#include "tests/gui/harness/GuiHarness.h"
#include "ui/FlatBitmapButton.h"
#include "ui/ImageTabStrip.h"
#include "ui/MPImageCtrl.h"
#include "ui/UiSettings.h"

#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/fileconf.h>
#include <wx/listctrl.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/slider.h>

using namespace cp_test;

namespace {

// Runs a whole CPEditorPanel on three pictures and the global store g_lmqData, sending it mouse,
// tab, button and list events, then checks both the stored control points and what the page shows.
// SetUp loads the pictures and calls OnImagesLoaded before a test acts. Tests that write points
// straight into the store must then make the page read them, through UpdateDisplay or a tab
// change. Clicks land on whole window pixels, so expected picture positions are computed back from
// the pixel with ImageAt instead of taken from the numbers passed to At.
class CPEditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartToolkit(); }

  void SetUp() override {
    w = MakeEditor({"view02", "view01", "view00"});
    Flush();
    w.panel->OnImagesLoaded();
    Flush();
    // MakeEditor skips a picture that fails to load, so this catches a missing one before the
    // tests rely on the numbers 0 to 2.
    ASSERT_EQ(g_lmqData->ImageCount(), 3u);
  }
  void TearDown() override {
    // The window goes first, so that the page no longer exists when g_lmqData becomes null.
    gui_test::DestroyWindowAndWait(w.frame);
    g_lmqData.reset();
  }

  MPImageCtrl* Left() const { return w.panel->GetLeftCanvas(); }
  MPImageCtrl* Right() const { return w.panel->GetRightCanvas(); }

  // Adding 0.5 before the cast rounds to the nearest pixel. At scales other than 1 the way back
  // through ImageAt can therefore differ slightly from x and y.
  static wxPoint At(MPImageCtrl* canvas, double x, double y) {
    const wxRealPoint p = canvas->ImageToScreen(x, y);
    return wxPoint(static_cast<int>(p.x + 0.5), static_cast<int>(p.y + 0.5));
  }
  // The picture coordinates that a window pixel stands for.
  static wxRealPoint ImageAt(MPImageCtrl* canvas, wxPoint w) { return canvas->ScreenToImage(w.x, w.y); }

  // Sends the event straight to the panel and leaves the strip itself alone, so a strip selection
  // seen afterwards was set by the panel.
  void ChooseTab(bool left, int page) {
    ImageTabEvent e(qvEVT_IMAGE_TAB_CHANGED, left ? CPEditorPanel::ID_LEFT_TABS
                                                  : CPEditorPanel::ID_RIGHT_TABS, page);
    w.panel->GetEventHandler()->ProcessEvent(e);
  }
  wxString Row(long row, int column) const { return w.panel->GetPointList()->GetItemText(row, column); }
  // The search starts before row 0 and gives the first selected row, or -1 if there is none.
  long SelectedRow() const {
    return w.panel->GetPointList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  }
  // The command event starts at the button and propagates up to its parents, as a real click's
  // would.
  void PressDelete() {
    wxCommandEvent click(wxEVT_BUTTON, CPEditorPanel::ID_DELETE);
    w.panel->GetDeleteButton()->GetEventHandler()->ProcessEvent(click);
  }
  // One pixel of the shown picture against the store's picture of image n.
  bool Shows(MPImageCtrl* canvas, int n) const {
    // The index into the store's path list is the image number. Three samples of red and green are
    // compared, so both pictures must be larger than 700 x 500; a missing picture counts as not
    // shown.
    wxArrayString paths;
    g_lmqData->GetImagePaths(paths);
    const auto stored = g_lmqData->GetImageBitmap(paths[static_cast<std::size_t>(n)]);
    const auto shown = canvas->GetImage();
    if (!stored || !shown) return false;
    for (const wxPoint p : {wxPoint(100, 100), wxPoint(700, 500), wxPoint(400, 50)})
      if (stored->GetRed(p.x, p.y) != shown->GetRed(p.x, p.y) ||
          stored->GetGreen(p.x, p.y) != shown->GetGreen(p.x, p.y))
        return false;
    return true;
  }

  EditorWindow w;
};

TEST_F(CPEditorTest, TabsAreImageNumbersWhateverTheLoadOrder) {
  ImageTabStrip* tabs = w.panel->GetLeftTabs();
  ASSERT_EQ(tabs->GetPageCount(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(tabs->GetPageText(k), wxString::Format("%d", static_cast<int>(k)));
    EXPECT_EQ(w.panel->GetRightTabs()->GetPageText(k), wxString::Format("%d", static_cast<int>(k)));
  }
  // The page starts with the pair 0 and 1: view00 and view01, although view02 was loaded first.
  EXPECT_EQ(w.panel->GetLeftImageNr(), 0);
  EXPECT_EQ(w.panel->GetRightImageNr(), 1);
  EXPECT_TRUE(Shows(Left(), 0));
  EXPECT_TRUE(Shows(Right(), 1));
  // The same photo never comes twice.
  w.panel->AddImage(Grid6("view01"), false);
  EXPECT_EQ(tabs->GetPageCount(), 3u);
  for (int k = 0; k < 3; ++k) {
    ChooseTab(false, k);
    EXPECT_EQ(w.panel->GetRightImageNr(), k);
    EXPECT_TRUE(Shows(Right(), k)) << k;
  }
}

TEST_F(CPEditorTest, LeftLeftRightAddsOnePointWithTheSecondLeftClick) {
  Click(Left(), At(Left(), 200, 150));
  EXPECT_EQ(w.panel->GetEntryState(), CPEditorPanel::kLeftPlaced);
  const wxPoint second = At(Left(), 420, 260);
  Click(Left(), second);
  EXPECT_EQ(w.panel->GetEntryState(), CPEditorPanel::kLeftPlaced);
  // The second left click replaced the first position. Nothing reaches the store until the right
  // side has its position too.
  EXPECT_TRUE(g_lmqData->GetControlPoints().empty());
  const wxPoint third = At(Right(), 110, 266);
  Click(Right(), third);
  const ZerivBase::CPVector points = g_lmqData->GetControlPoints();
  ASSERT_EQ(points.size(), 1u);
  const ZerivBase::ControlPoint& cp = points[0];
  EXPECT_EQ(cp.image1, 0u);
  EXPECT_EQ(cp.image2, 1u);
  // Compared with the picture position of the clicked pixel, not with 420, 260, which the rounding
  // in At may have shifted.
  EXPECT_EQ(wxRealPoint(cp.x1, cp.y1), ImageAt(Left(), second));
  EXPECT_EQ(wxRealPoint(cp.x2, cp.y2), ImageAt(Right(), third));
  EXPECT_EQ(cp.autoMatched, 0);
  EXPECT_EQ(cp.error, 0);
  EXPECT_EQ(cp.mode, 0);
  EXPECT_EQ(w.panel->GetEntryState(), CPEditorPanel::kNoEntry);
  ASSERT_EQ(w.panel->GetPointList()->GetItemCount(), 1);
  EXPECT_EQ(Row(0, 0), "0");
  // Columns 1 to 4 hold the coordinates and column 5 the error, with two decimals each.
  EXPECT_EQ(Row(0, 1), wxString::Format("%.2f", cp.x1));
  EXPECT_EQ(Row(0, 4), wxString::Format("%.2f", cp.y2));
  EXPECT_EQ(Row(0, 5), "0.00");
  // The new point is the selected one.
  EXPECT_EQ(w.panel->GetSelectedPoint(), 0);
  EXPECT_EQ(SelectedRow(), 0);
  const auto shot = gui_test::SaveScreenshot(w.frame, "match-point-new-point");
  EXPECT_FALSE(shot.empty());
}

TEST_F(CPEditorTest, MirroredPointMovedKeepsItsOrientation) {
  // Stored from the right image to the left one.
  g_lmqData->AddControlPoint(ZerivBase::ControlPoint(1, 100, 200, 0, 410, 190));
  g_lmqData->AddControlPoint(ZerivBase::ControlPoint(0, 300, 300, 2, 10, 10));  // another pair
  w.panel->UpdateDisplay(false);
  ASSERT_EQ(w.panel->GetPointList()->GetItemCount(), 1);
  // The left canvas shows image 0, which is the second half of this point, so the panel notes
  // index 0 as mirrored and draws 410, 190 on the left.
  EXPECT_EQ(w.panel->GetMirrored(), std::set<unsigned>{0});
  EXPECT_EQ(Left()->GetPoints()[0], wxRealPoint(410, 190));
  const wxPoint to = At(Left(), 450, 230);
  // The drag has to start within the point's hit box; a press on free area would begin a new point
  // instead.
  Drag(Left(), {At(Left(), 410, 190), At(Left(), 430, 210), to});
  const ZerivBase::CPVector points = g_lmqData->GetControlPoints();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].image1, 1u);
  EXPECT_EQ(points[0].image2, 0u);
  // The half in image 1 stays as it was, and the new position goes to x2, y2 because image 0 is
  // the second image. Writing it to x1, y1 would put a left position into the right picture.
  EXPECT_EQ(wxRealPoint(points[0].x1, points[0].y1), wxRealPoint(100, 200));
  EXPECT_EQ(wxRealPoint(points[0].x2, points[0].y2), ImageAt(Left(), to));
  EXPECT_EQ(points[0].autoMatched, 0);
  EXPECT_EQ(points[1], ZerivBase::ControlPoint(0, 300, 300, 2, 10, 10));
}

TEST_F(CPEditorTest, DeletingCancelsAnEntryOrRemovesTheSelectedRow) {
  for (int i = 0; i < 3; ++i)
    g_lmqData->AddControlPoint(ZerivBase::ControlPoint(0, 400 + 10 * i, 100, 1, 90 + 10 * i, 105));
  w.panel->UpdateDisplay(false);
  // Free area away from the three points, so the click begins an entry rather than selecting a
  // point. Delete then drops the entry and leaves the store alone.
  Click(Left(), At(Left(), 200, 400));
  ASSERT_EQ(w.panel->GetEntryState(), CPEditorPanel::kLeftPlaced);
  PressDelete();
  EXPECT_EQ(w.panel->GetEntryState(), CPEditorPanel::kNoEntry);
  EXPECT_EQ(g_lmqData->GetControlPoints().size(), 3u);

  // Another row: its successor takes its place and stays selected.
  Click(Left(), At(Left(), 400, 100));
  EXPECT_EQ(w.panel->GetSelectedPoint(), 0);
  PressDelete();
  ASSERT_EQ(g_lmqData->GetControlPoints().size(), 2u);
  // The left x values were 400, 410 and 420. With the first point gone, 410 has moved up to index
  // 0.
  EXPECT_EQ(g_lmqData->GetControlPoints()[0].x1, 410);
  EXPECT_EQ(SelectedRow(), 0);
  EXPECT_EQ(w.panel->GetSelectedPoint(), 0);
  // The last row: nothing is left selected. The Delete key in the list works as the button.
  // Picking the point on the canvas leaves only its row selected.
  Click(Right(), At(Right(), 110, 105));
  // 110 is the right x of the third point, which became row 1 after the first deletion.
  EXPECT_EQ(w.panel->GetSelectedPoint(), 1);
  wxListEvent key(wxEVT_LIST_KEY_DOWN, CPEditorPanel::ID_POINT_LIST);
  key.m_code = WXK_DELETE;
  key.SetEventObject(w.panel->GetPointList());
  w.panel->GetPointList()->GetEventHandler()->ProcessEvent(key);
  ASSERT_EQ(g_lmqData->GetControlPoints().size(), 1u);
  // No row follows the deleted one, so both the list and the panel report no selection.
  EXPECT_EQ(SelectedRow(), -1);
  EXPECT_EQ(w.panel->GetSelectedPoint(), -1);
}

// Choosing a left image also chooses the right one. By default it is the next number, wrapping at
// the image count, so 2 leads to 0. If the left image shares a group with another project image,
// that one is taken: 0 leads to 2. A group of one offers no partner, and the next number applies
// again.
TEST_F(CPEditorTest, PartnerIsTheNextImageOrAGroupPartner) {
  struct Case {
    std::vector<std::vector<std::string>> groups;
    int left;
    int right;
  } cases[] = {
      {{}, 0, 1},
      {{}, 1, 2},
      {{}, 2, 0},  // wraps
      // The last stitch joined 0 with 2; a name that is no image of the project is ignored.
      {{{Grid6("view00").utf8_string(), "/nowhere/x.png", Grid6("view02").utf8_string()}}, 0, 2},
      {{{Grid6("view00").utf8_string()}}, 0, 1},
  };
  for (const Case& c : cases) {
    g_lmqData->imageGroups = c.groups;
    ChooseTab(false, c.left == 0 ? 2 : 0);  // some other pair first
    ChooseTab(true, c.left);
    EXPECT_EQ(w.panel->GetLeftImageNr(), c.left);
    EXPECT_EQ(w.panel->GetRightImageNr(), c.right) << c.left;
    EXPECT_EQ(w.panel->GetRightTabs()->GetSelection(), c.right);
    EXPECT_TRUE(Shows(Right(), c.right));
  }
}

TEST_F(CPEditorTest, RemovingTheShownRightImageShowsTheOneNowHoldingItsNumber) {
  g_lmqData->AddControlPoint(ZerivBase::ControlPoint(0, 400, 100, 2, 90, 105));
  ChooseTab(false, 1);
  ASSERT_EQ(w.panel->GetRightImageNr(), 1);
  // The store drops the image first and the panel follows, so the panel finds the new numbering
  // when it updates. view02 moves from 2 to 1, and the point between images 0 and 2 becomes one
  // between 0 and 1.
  g_lmqData->RemoveImage(Grid6("view01"));
  w.panel->RemoveImage(Grid6("view01"));
  EXPECT_EQ(w.panel->GetRightTabs()->GetPageCount(), 2u);
  EXPECT_EQ(w.panel->GetRightTabs()->GetPageText(1), "1");
  // The number is unchanged, but the picture behind it is another one, so comparing numbers alone
  // would not show that the canvas needs a new picture.
  EXPECT_EQ(w.panel->GetRightImageNr(), 1);
  EXPECT_TRUE(Shows(Right(), 1));  // view02, now image 1
  EXPECT_TRUE(Shows(Left(), 0));
  // Its point with image 0 is now the shown pair's.
  EXPECT_EQ(w.panel->GetPointList()->GetItemCount(), 1);
  // Below two images the page is empty.
  g_lmqData->RemoveImage(Grid6("view00"));
  w.panel->RemoveImage(Grid6("view00"));
  EXPECT_EQ(w.panel->GetPointList()->GetItemCount(), 0);
  EXPECT_FALSE(Left()->GetImage());
  EXPECT_FALSE(Right()->GetImage());
  EXPECT_EQ(w.panel->GetLeftImageNr(), -1);
}

TEST_F(CPEditorTest, ZoomButtonsStayWithinTheSlider) {
  wxSlider* slider = w.panel->GetSlider(true);
  // The slider holds percent, from 3 to 400. SetValue sends no event, so the scale of 4.0 checked
  // below comes from the button's handler.
  slider->SetValue(400);
  wxCommandEvent in(wxEVT_BUTTON, CPEditorPanel::ID_LEFT_ZOOM_IN);
  w.panel->GetEventHandler()->ProcessEvent(in);
  EXPECT_EQ(slider->GetValue(), 400);
  EXPECT_DOUBLE_EQ(Left()->GetScale(), 4.0);
  slider->SetValue(3);
  wxCommandEvent out(wxEVT_BUTTON, CPEditorPanel::ID_LEFT_ZOOM_OUT);
  w.panel->GetEventHandler()->ProcessEvent(out);
  EXPECT_EQ(slider->GetValue(), 3);
  EXPECT_DOUBLE_EQ(Left()->GetScale(), 0.03);
  wxCommandEvent fit(wxEVT_BUTTON, CPEditorPanel::ID_LEFT_BEST_FIT);
  w.panel->GetEventHandler()->ProcessEvent(fit);
  // The slider takes the fitted scale cut to whole percent: 0.478 would show as 47.
  EXPECT_EQ(slider->GetValue(), static_cast<int>(Left()->GetScale() * 100));
  // The right side is not touched.
  EXPECT_NE(w.panel->GetSlider(false)->GetValue(), 3);
}

TEST_F(CPEditorTest, ColumnWidthSurvivesANewPanelAndTheSettingsFile) {
  wxListCtrl* list = w.panel->GetPointList();
  list->SetColumnWidth(2, 80);
  // SetColumnWidth is a call from code, so the event that ends a user's drag is sent by hand;
  // m_col tells the panel which column to save.
  wxListEvent drag(wxEVT_LIST_COL_END_DRAG, CPEditorPanel::ID_POINT_LIST);
  drag.m_col = 2;
  drag.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(drag);
  // The settings are read from the file again, as in a new run.
  delete wxConfigBase::Set(nullptr);
  // No pictures are needed to check widths. The call also replaces g_lmqData with an empty store,
  // so the first page must not be used for image checks after this.
  EditorWindow again = MakeEditor({});
  EXPECT_EQ(again.panel->GetPointList()->GetColumnWidth(2), 80);
  // Column 1 was not dragged and keeps its usual width.
  EXPECT_EQ(again.panel->GetPointList()->GetColumnWidth(1), 65);
  gui_test::DestroyWindowAndWait(again.frame);
  EXPECT_TRUE(wxFileExists(wxString::FromUTF8((gui_test::DataHome() / "ui-settings.ini").string())));
  // The settings outlive the test, so the entry is removed to give later panels their usual width
  // for column 2.
  ui::Settings()->DeleteEntry("/CPEditorPanel/ColumnWidth2");
}

TEST_F(CPEditorTest, ConnectedGroupsAreListedAsLinks) {
  w.panel->ShowConnectedGroups({{0, 2}, {1}});
  // Each image number is followed by a space, and nothing marks where one group ends.
  EXPECT_EQ(w.panel->GetInfoText()->GetValue(), "0 2 1 ");
  EXPECT_FALSE(w.panel->GetInfoText()->IsEditable());
}

TEST_F(CPEditorTest, ClearForgetsImagesPointsAndSelection) {
  g_lmqData->AddControlPoint(ZerivBase::ControlPoint(0, 400, 100, 1, 90, 105));
  w.panel->UpdateDisplay(false);
  // Selects the point first, so that Clear has a selection to forget.
  Click(Left(), At(Left(), 400, 100));
  ASSERT_EQ(w.panel->GetSelectedPoint(), 0);
  w.panel->Clear();
  EXPECT_EQ(w.panel->GetLeftTabs()->GetPageCount(), 0u);
  EXPECT_EQ(w.panel->GetLeftImageNr(), -1);
  EXPECT_EQ(w.panel->GetRightImageNr(), -1);
  EXPECT_EQ(w.panel->GetSelectedPoint(), -1);
  EXPECT_EQ(w.panel->GetPointList()->GetItemCount(), 0);
  // The rows go but the six columns stay, ready for the next project.
  EXPECT_EQ(w.panel->GetPointList()->GetColumnCount(), 6);
  EXPECT_TRUE(Left()->GetPoints().empty());
}

TEST_F(CPEditorTest, PictureOfTenPointsOneSelectedAndTheMagnifier) {
  for (int i = 0; i < 10; ++i) {
    const double x = 330 + 45 * i, y = 120 + 38 * i;
    g_lmqData->AddControlPoint(ZerivBase::ControlPoint(0, x, y, 1, x - 310, y + 6));
  }
  w.panel->UpdateDisplay(false);
  // Point 4 has x = 330 + 180 = 510 and y = 120 + 152 = 272, so its right half is at 200, 278. The
  // click is 0.4 off in both directions and must still hit it.
  Click(Right(), At(Right(), 200 - 0.4, 278 + 0.4));  // near point 4 of the right side
  EXPECT_EQ(w.panel->GetSelectedPoint(), 4);
  // The canvas shows the magnifier only while it knows the mouse is inside, so the enter event
  // comes before the motion.
  Mouse(Left(), wxEVT_ENTER_WINDOW, At(Left(), 500, 300));
  Mouse(Left(), wxEVT_MOTION, At(Left(), 500, 300));
  Left()->Update();
  Flush();
  EXPECT_FALSE(Left()->GetMagnifierRect().IsEmpty());
  EXPECT_FALSE(gui_test::SaveScreenshot(w.frame, "match-point-selected-magnifier").empty());
  // The canvases as they paint themselves, independent of what the screen shows.
  for (auto [canvas, name] : {std::pair{Left(), "match-point-left-canvas"},
                              std::pair{Right(), "match-point-right-canvas"}}) {
    const wxSize size = canvas->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
      // The DC must be gone before the bitmap is converted and saved below, hence the inner scope.
      wxMemoryDC dc(bitmap);
      canvas->Render(dc);
    }
    const auto path = gui_test::ShotsDir() / (std::string(name) + ".png");
    EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
  }
}

}  // namespace
