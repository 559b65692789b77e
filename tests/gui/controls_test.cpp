// The pages' own controls under real input: the flat button's repeat while held, and the tab
// strip's event for a tab the user picks.
#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "tests/gui/harness/GuiHarness.h"
#include "ui/FlatBitmapButton.h"
#include "ui/ImageTabStrip.h"

namespace {

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(40, 40), wxSize(500, 200));
    sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
  }
  void TearDown() override { gui_test::DestroyWindowAndWait(frame); }
  void ShowAll() {
    frame->Layout();
    frame->Show();
    gui_test::PumpUntil([this] { return frame->IsShownOnScreen(); });
    gui_test::Pump(std::chrono::milliseconds(150));
  }
  wxBitmap Picture() {
    wxImage image(32, 32);
    image.SetRGB(wxRect(0, 0, 32, 32), 30, 120, 200);
    return wxBitmap(image);
  }
  wxFrame* frame = nullptr;
  wxBoxSizer* sizer = nullptr;
};

TEST_F(ControlsTest, FlatButtonClicksOnceOrRepeatsWhileHeld) {
  auto* plain = new FlatBitmapButton(frame, 101, Picture(), wxNullBitmap);
  auto* repeat = new FlatBitmapButton(frame, 102, Picture(), wxNullBitmap, wxDefaultPosition,
                                      wxDefaultSize, FLAT_BUTTON_REPEAT);
  sizer->Add(plain);
  sizer->Add(repeat);
  ShowAll();
  int plainClicks = 0, repeatClicks = 0;
  frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { ++(e.GetId() == 101 ? plainClicks : repeatClicks); });

  // Held 900 ms: repeats at 400, 600 and 800 ms, and the release adds none.
  ASSERT_TRUE(gui_test::PressAndHold(repeat, std::chrono::milliseconds(900)));
  EXPECT_GE(repeatClicks, 2);
  EXPECT_LE(repeatClicks, 4);
  // A short press of the repeating button is one click, like the plain one held long.
  repeatClicks = 0;
  ASSERT_TRUE(gui_test::PressAndHold(repeat, std::chrono::milliseconds(100)));
  EXPECT_EQ(1, repeatClicks);
  ASSERT_TRUE(gui_test::PressAndHold(plain, std::chrono::milliseconds(900)));
  EXPECT_EQ(1, plainClicks);
  // Disabled: nothing, and the greyed picture was made from the normal one.
  plain->Enable(false);
  EXPECT_TRUE(plain->GetDisabledBitmap().IsOk());
  ASSERT_TRUE(gui_test::Click(plain));
  EXPECT_EQ(1, plainClicks);
}

TEST_F(ControlsTest, TabStripReportsTheUsersChoiceButNotItsOwnCalls) {
  auto* strip = new ImageTabStrip(frame, 201, wxDefaultPosition, wxSize(480, 40));
  sizer->Add(strip, 0, wxEXPAND);
  for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) strip->AddPage(name);
  strip->SetSelection(0);
  ShowAll();
  std::vector<std::pair<int, int>> changes;
  frame->Bind(qvEVT_IMAGE_TAB_CHANGED, [&](ImageTabEvent& e) {
    EXPECT_EQ(201, e.GetId());
    changes.emplace_back(e.GetOldSelection(), e.GetSelection());
  });
  strip->SetSelection(1);
  gui_test::Pump();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(1, strip->GetSelection());

  // Click the third tab where the notebook draws it.
  wxAuiNotebook* book = strip->GetNotebook();
  wxAuiTabCtrl* tabs = book->GetActiveTabCtrl();
  ASSERT_NE(nullptr, tabs);
  wxWindow* hit = nullptr;
  wxPoint point;
  for (int x = 2; x < tabs->GetClientSize().x && !hit; x += 4) {
    wxWindow* page = nullptr;
    if (tabs->TabHitTest(x, tabs->GetClientSize().y / 2, &page) && page == book->GetPage(2)) {
      hit = page;
      point = wxPoint(x + 10, tabs->GetClientSize().y / 2);
    }
  }
  ASSERT_NE(nullptr, hit);
  // The press as the tab row receives it (a pointer click through Xvfb does not reach the
  // AUI tab row).
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent press(type);
    press.SetEventObject(tabs);
    press.SetPosition(point);
    press.m_leftDown = type == wxEVT_LEFT_DOWN;
    tabs->ProcessWindowEvent(press);
  }
  gui_test::PumpUntil([&] { return !changes.empty(); });
  ASSERT_EQ(1u, changes.size());
  EXPECT_EQ(std::make_pair(1, 2), changes[0]);
  EXPECT_EQ(2, strip->GetSelection());
}

}  // namespace
