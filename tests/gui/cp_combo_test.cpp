// The image chooser combo box: keys and wheel steps against the selection and the events
// sent, the label shortened with "...", and the quality bar.
#include "cp_test_support.h"

#include "ui/CPImagesComboBox.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>

using namespace cp_test;

namespace {

// Feeds synthetic key and wheel events to a CPImagesComboBox in a shown frame, then compares the
// selection with the wxEVT_COMBOBOX commands that propagate up to the frame. The handler in SetUp
// records each command in the fixture's event count and last index, which the stepping tests read.
// The two layout tests send no input: they ask LayoutItem for an item's geometry, and the bar test
// also paints the item with OnDrawItem and reads the pixels back. SetUp has to create the control
// before the helpers can use it.
class CPComboTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartToolkit(); }

  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "combo", wxDefaultPosition, wxSize(400, 200));
    // Created by class name, as a resource file would.
    wxObject* made = wxCreateDynamicObject("CPImagesComboBox");
    // The cast gives null for an unregistered class name or another class, and the assertion then
    // stops SetUp before Create. Until Create runs, the object has no native window.
    combo = wxDynamicCast(made, CPImagesComboBox);
    ASSERT_TRUE(combo);
    combo->Create(frame, 4711, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    frame->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
      ++events;
      lastInt = e.GetInt();
    });
    frame->Show();
    Flush();
  }
  void TearDown() override {
    frame->Destroy();
    Flush();
  }

  void Fill(int n) {
    for (int i = 0; i < n; ++i) combo->Append(wxString::Format("image%d.jpg", i));
  }
  // ProcessEvent runs the handlers before it returns, so the result can be checked at once,
  // without keyboard focus.
  void Key(int code) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(e);
  }
  void Wheel(int rotation) {
    wxMouseEvent e(wxEVT_MOUSEWHEEL);
    e.m_wheelRotation = rotation;
    e.m_wheelDelta = 120;
    e.SetEventObject(combo);
    combo->GetEventHandler()->ProcessEvent(e);
  }

  wxFrame* frame = nullptr;
  CPImagesComboBox* combo = nullptr;
  int events = 0;
  // Neither an index nor wxNOT_FOUND (-1), so an untouched value can be told from a reported one.
  int lastInt = -2;
};

// Items run from 0 to 11. A page is five items, held at the ends: 5 goes to 10, 9 to 11 and 2 to
// 0. One wheel notch of -120 moves down by one.
TEST_F(CPComboTest, KeysAndWheelStepTheSelection) {
  Fill(12);
  struct Case {
    int start;
    int key;       // 0: the wheel
    int rotation;  // for the wheel
    int expect;
  } cases[] = {
      {5, WXK_DOWN, 0, 6},          {5, WXK_RIGHT, 0, 6},         {5, WXK_NUMPAD_DOWN, 0, 6},
      {5, WXK_NUMPAD_RIGHT, 0, 6},  {5, WXK_UP, 0, 4},            {5, WXK_LEFT, 0, 4},
      {5, WXK_NUMPAD_UP, 0, 4},     {5, WXK_NUMPAD_LEFT, 0, 4},   {5, WXK_PAGEDOWN, 0, 10},
      {5, WXK_NUMPAD_PAGEDOWN, 0, 10}, {9, WXK_PAGEDOWN, 0, 11},  {2, WXK_PAGEUP, 0, 0},
      {2, WXK_NUMPAD_PAGEUP, 0, 0}, {5, WXK_END, 0, 11},          {5, WXK_NUMPAD_END, 0, 11},
      {5, WXK_HOME, 0, 0},          {5, WXK_NUMPAD_HOME, 0, 0},   {5, 0, -120, 6},
      {5, 0, 120, 4},
      // At either end nothing moves and nothing is sent.
      {11, WXK_DOWN, 0, 11},        {11, WXK_PAGEDOWN, 0, 11},    {11, 0, -120, 11},
      {0, WXK_UP, 0, 0},            {0, WXK_HOME, 0, 0},          {0, 0, 120, 0},
  };
  for (const Case& c : cases) {
    combo->SetSelection(c.start);
    // Reset after SetSelection, so that the count covers the key or wheel step alone.
    events = 0;
    if (c.key)
      Key(c.key);
    else
      Wheel(c.rotation);
    EXPECT_EQ(combo->GetSelection(), c.expect) << "start " << c.start << " key " << c.key;
    EXPECT_EQ(events, c.expect == c.start ? 0 : 1) << "start " << c.start << " key " << c.key;
    // Without a new event lastInt still holds the index of an earlier case.
    if (c.expect != c.start) {
      EXPECT_EQ(lastInt, c.expect);
    }
  }
}

TEST_F(CPComboTest, WithoutItemsNothingHappens) {
  for (const int key : {WXK_HOME, WXK_END, WXK_DOWN, WXK_PAGEUP}) Key(key);
  Wheel(-120);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
}

TEST_F(CPComboTest, LongLabelsAreCutAndFollowedByDots) {
  combo->Append("short.jpg");
  combo->Append("a-rather-long-file-name-of-a-photo-taken-on-holiday.jpg");
  wxBitmap bitmap(200, 20);
  wxMemoryDC dc(bitmap);
  dc.SetFont(combo->GetFont());
  const wxRect rect(0, 0, 200, 20);
  // The room for text and dots together: 146 less 3, so 143 pixels.
  const int maxWidth = static_cast<int>(200 * 0.73 - 3);

  const CPImagesComboBox::ItemLayout fits = combo->LayoutItem(dc, rect, 0);
  EXPECT_EQ(fits.label, "short.jpg");
  EXPECT_FALSE(fits.ellipsis);
  EXPECT_FALSE(fits.hasBar);  // no value given: only the label

  const CPImagesComboBox::ItemLayout cut = combo->LayoutItem(dc, rect, 1);
  ASSERT_TRUE(cut.ellipsis);
  EXPECT_TRUE(wxString("a-rather-long-file-name-of-a-photo-taken-on-holiday.jpg").StartsWith(cut.label));
  const int width = dc.GetTextExtent(cut.label).x + dc.GetTextExtent("...").x;
  EXPECT_LE(width, maxWidth);
  // One character more would not fit.
  const wxString longer = wxString("a-rather-long-file-name-of-a-photo-taken-on-holiday.jpg")
                              .Left(cut.label.length() + 1);
  // With the check above, this pins the cut to the longest prefix that fits.
  EXPECT_GT(dc.GetTextExtent(longer).x + dc.GetTextExtent("...").x, maxWidth);
  EXPECT_EQ(cut.ellipsisPos.x, 3 + dc.GetTextExtent(cut.label).x);
}

TEST_F(CPComboTest, BarShowsTenMinusTheValue) {
  Fill(4);
  // Item 3 has no entries at all: it has no value and is drawn as a plain label.
  combo->SetItemValues({0.0, 10.0, 4.0}, {7, 3, 12});
  const wxRect rect(0, 0, 200, 24);
  wxBitmap measure(200, 24, 24);
  wxMemoryDC dc(measure);
  // The bar is 40 pixels wide, 4 for each unit of 10 minus the value: 0 fills 40 and 4 fills 24. A
  // value of 10 would give 0, but 5 pixels stay filled.
  struct Case {
    int item;
    int fill;
    const char* suffix;
  } cases[] = {{0, 40, " 7"}, {1, 5, " 3"}, {2, 24, " 12"}};
  for (const Case& c : cases) {
    const CPImagesComboBox::ItemLayout layout = combo->LayoutItem(dc, rect, c.item);
    ASSERT_TRUE(layout.hasBar);
    EXPECT_EQ(layout.bar, wxRect(150, 5, 40, 16));
    EXPECT_EQ(layout.barFill, c.fill) << c.item;
    EXPECT_EQ(layout.suffix, c.suffix);
    // Drawn: the filled part yellow, the rest of the bar not.
    wxBitmap bitmap(200, 24, 24);
    {
      // The inner scope ends the DC, which releases the bitmap before it is converted to an image.
      wxMemoryDC draw(bitmap);
      draw.SetBackground(*wxWHITE_BRUSH);
      draw.Clear();
      draw.SetTextForeground(*wxBLACK);
      combo->OnDrawItem(draw, rect, c.item, 0);
    }
    const wxImage shot = bitmap.ConvertToImage();
    auto yellow = [&](int x) {
      return shot.GetRed(x, 12) == 246 && shot.GetGreen(x, 12) == 246 && shot.GetBlue(x, 12) == 0;
    };
    EXPECT_TRUE(yellow(152)) << c.item;
    EXPECT_EQ(yellow(150 + c.fill + 2), false) << c.item;
  }
  EXPECT_FALSE(combo->LayoutItem(dc, rect, 3).hasBar);
  EXPECT_DOUBLE_EQ(combo->GetItemValue(3), -1);
}

}  // namespace
