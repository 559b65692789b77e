/*
 * Sends real Right key presses to a viewer placed between a button and a text field, and checks
 * that each press turns the view while the focus stays put.
 */
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "tests/gui/viewer_test_support.h"

namespace {

using namespace viewer_test;

using ViewerKeys = ViewerWindow;

TEST_F(ViewerKeys, ArrowKeysStayWithTheViewerBesideOtherControls) {
  frame = new wxFrame(nullptr, wxID_ANY, "viewer keys");
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  // Neighbours that accept focus matter here: arrow keys can move focus between a window's
  // controls, and with none there the test would prove nothing.
  auto* left = new wxButton(frame, wxID_ANY, "Before");
  canvas = new panoInteractiveCanvas(frame, nullptr, wxID_ANY, wxDefaultPosition, wxSize(600, 300));
  auto* right = new wxTextCtrl(frame, wxID_ANY, "after");
  sizer->Add(left, 0, wxALL, 5);
  sizer->Add(canvas, 1, wxEXPAND);
  sizer->Add(right, 0, wxALL, 5);
  frame->SetSizerAndFit(sizer);
  ShowFrame();
  canvas->SetPanorama(BlockPanorama(), 0);
  canvas->m_inertia = false;
  canvas->SetFocus();
  Pump(100);
  ASSERT_EQ(wxWindow::FindFocus(), canvas);

  wxUIActionSimulator sim;
  for (int i = 0; i < 5; ++i) {
    // Read anew for each press, so one large turn cannot stand in for five.
    const double before = canvas->GetView().yaw;
    sim.KeyDown(WXK_RIGHT);
    Pump(60);
    sim.KeyUp(WXK_RIGHT);
    Pump(40);
    EXPECT_EQ(wxWindow::FindFocus(), canvas) << "press " << i;
    EXPECT_GT(canvas->GetView().yaw, before) << "press " << i;
  }
}

}  // namespace
