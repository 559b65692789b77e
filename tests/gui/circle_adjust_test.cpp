// The fisheye circle by numbers: the centre and radius steps stop at the picture's edges, and
// typed values out of range are brought back inside, by the bounds of each lens type.
#include "cp_test_support.h"

#include "photos/OriginalImage.h"
#include "stitch/LmqData.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/CircleAdjustPnl.h"

#include <boost/make_shared.hpp>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <cctype>
#include <string>

namespace {

// A step or a typed value on an 800 x 600 photo. Types 2 and 6 keep the whole circle inside
// the picture; the others only its centre.
struct Case {
  // Also becomes the test's name, with every character other than a letter or digit turned into an
  // underscore, so two names must still differ after that.
  const char* name;
  int type;
  // Centre and radius in pixels, written into the fields before the action.
  int x, y, r;
  int action;       // a button, or a field's identifier for Enter
  int typed;        // the value typed into that field before Enter (-1: a button)
  int ex, ey, er;   // the fields afterwards
};

// Limits are inclusive. For types 2 and 6 the centre stays between r and the size minus r: at r =
// 99 a step right from 700 is allowed, as 701 + 99 = 800. For type 1 the centre may reach 0 and
// 800 whatever the radius. Its radius has two limits: steps stop at half the diagonal, sqrt(800² +
// 600²) / 2 = 500, while a typed value is cut to half the longer side, 400. For type 2 both stop
// at the nearest edge: from (300, 200) that is the top, 200 away.
const Case kCases[] = {
    {"up moves while the circle stays inside", 2, 400, 100, 99, CircleAdjustPnl::ID_CENTER_UP, -1, 400, 99, 99},
    {"up stops where the circle touches the top", 2, 400, 100, 100, CircleAdjustPnl::ID_CENTER_UP, -1, 400, 100, 100},
    {"down reaches the bottom edge", 2, 400, 499, 100, CircleAdjustPnl::ID_CENTER_DOWN, -1, 400, 500, 100},
    {"down stops past the bottom edge", 2, 400, 500, 100, CircleAdjustPnl::ID_CENTER_DOWN, -1, 400, 500, 100},
    {"right reaches the right edge", 6, 700, 300, 99, CircleAdjustPnl::ID_CENTER_RIGHT, -1, 701, 300, 99},
    {"left ignores the radius when only the centre is kept", 1, 1, 300, 300, CircleAdjustPnl::ID_CENTER_LEFT, -1, 0, 300, 300},
    {"left stops at column 0", 1, 0, 300, 300, CircleAdjustPnl::ID_CENTER_LEFT, -1, 0, 300, 300},
    {"right stops at the width", 1, 800, 300, 10, CircleAdjustPnl::ID_CENTER_RIGHT, -1, 800, 300, 10},
    {"radius never goes below 1", 2, 400, 300, 1, CircleAdjustPnl::ID_RADIUS_DECREASE, -1, 400, 300, 1},
    {"radius grows while the circle stays inside", 2, 400, 300, 200, CircleAdjustPnl::ID_RADIUS_INCREASE, -1, 400, 300, 201},
    {"radius stops at the nearest edge", 2, 100, 300, 100, CircleAdjustPnl::ID_RADIUS_INCREASE, -1, 100, 300, 100},
    {"radius grows up to half the diagonal", 1, 400, 300, 499, CircleAdjustPnl::ID_RADIUS_INCREASE, -1, 400, 300, 500},
    {"radius stops at half the diagonal", 1, 400, 300, 500, CircleAdjustPnl::ID_RADIUS_INCREASE, -1, 400, 300, 500},
    {"typed centre x too far right for the circle", 2, 400, 300, 100, CircleAdjustPnl::ID_CENTER_X, 790, 700, 300, 100},
    {"typed centre y too high for the circle", 2, 400, 300, 100, CircleAdjustPnl::ID_CENTER_Y, 50, 400, 100, 100},
    {"typed centre x beyond the width", 1, 400, 300, 100, CircleAdjustPnl::ID_CENTER_X, 900, 800, 300, 100},
    {"typed centre y inside stays", 1, 400, 300, 100, CircleAdjustPnl::ID_CENTER_Y, 123, 400, 123, 100},
    {"typed radius held by the nearest edge", 2, 300, 200, 100, CircleAdjustPnl::ID_RADIUS, 500, 300, 200, 200},
    {"typed radius held by half the longer side", 1, 300, 200, 100, CircleAdjustPnl::ID_RADIUS, 999, 300, 200, 400},
    {"typed radius inside stays", 1, 300, 200, 100, CircleAdjustPnl::ID_RADIUS, 250, 300, 200, 250},
};

class CircleAdjustBounds : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { cp_test::StartToolkit(); }

  // Each case gets fresh global data, with the photo loaded and added before the panel is built,
  // so there is a picture to take the bounds from.
  void SetUp() override {
    g_lmqData = boost::make_shared<LmqData>();
    auto* photo = new OriginalImage;
    photo->setFileName(wxString::FromUTF8(VELMORA_TEST_DATA "/photos/grid6/view00.png"));
    ASSERT_TRUE(photo->loadFromFile());
    ASSERT_TRUE(g_lmqData->AddImage(photo));
    frame = new wxFrame(nullptr, wxID_ANY, "Circle");
    panel = new CircleAdjustPnl(frame, wxID_ANY);
    frame->Show();
    cp_test::Flush();
  }
  // The window goes first, and the wait makes sure it is gone, so the panel never outlives the
  // data it works on.
  void TearDown() override {
    gui_test::DestroyWindowAndWait(frame);
    g_lmqData.reset();
  }

  // Gives -1 for text that is not a whole number. No case expects a negative value, so an empty or
  // garbled field fails the comparison.
  static int Value(const wxTextCtrl* field) {
    long v = -1;
    return field->GetValue().ToCLong(&v) ? static_cast<int>(v) : -1;
  }

  wxFrame* frame = nullptr;
  CircleAdjustPnl* panel = nullptr;
};

TEST_P(CircleAdjustBounds, KeepsTheCircleWithinTheTypesBounds) {
  const Case& c = GetParam();
  // The type comes first, so that the numbers written next are the ones the action starts from.
  // ChangeValue sends no text event, which leaves the action below as the only thing the panel
  // reacts to.
  panel->ShowByImageType(c.type);
  panel->GetCenterXField()->ChangeValue(wxString::Format("%d", c.x));
  panel->GetCenterYField()->ChangeValue(wxString::Format("%d", c.y));
  panel->GetRadiusField()->ChangeValue(wxString::Format("%d", c.r));
  // Typed values are zero or more, so -1 is free to mark a button case.
  if (c.typed >= 0) {
    // Any action other than the two centre fields counts as the radius field, so a new case with a
    // typed value must use one of these three identifiers.
    wxTextCtrl* field = c.action == CircleAdjustPnl::ID_CENTER_X   ? panel->GetCenterXField()
                        : c.action == CircleAdjustPnl::ID_CENTER_Y ? panel->GetCenterYField()
                                                                   : panel->GetRadiusField();
    field->ChangeValue(wxString::Format("%d", c.typed));
    // Sent straight to the panel, where the identifier picks the handler; the field is set as the
    // source, as with a real Enter.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, c.action);
    enter.SetEventObject(field);
    panel->GetEventHandler()->ProcessEvent(enter);
  } else {
    wxCommandEvent click(wxEVT_BUTTON, c.action);
    panel->GetEventHandler()->ProcessEvent(click);
  }
  // All three fields are compared, so an action that also disturbs a number it should leave alone
  // fails. In the case of x typed as 790 with radius 100, x comes back as 800 - 100 = 700 while y
  // and the radius stay.
  EXPECT_EQ(Value(panel->GetCenterXField()), c.ex);
  EXPECT_EQ(Value(panel->GetCenterYField()), c.ey);
  EXPECT_EQ(Value(panel->GetRadiusField()), c.er);
}

INSTANTIATE_TEST_SUITE_P(Steps, CircleAdjustBounds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest accepts only letters, digits and underscores here: "left
                           // stops at column 0" becomes left_stops_at_column_0. The cast matters
                           // because isalnum is undefined for negative char values.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
