// The control-point editor's two image strips in the real frame after a load through the file
// dialog: readable tabs, one per image, and a click on a tab shows that image.
#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/toolbar.h>

#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "stitch/LmqData.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/CPEditorPanel.h"
#include "ui/ImageTabStrip.h"
#include "ui/ImageTypeDlg.h"
#include "ui/MPImageCtrl.h"

using namespace std::chrono_literals;

namespace {

wxAuiTabCtrl* TabsOf(ImageTabStrip* strip) {
  for (wxWindow* child : strip->GetNotebook()->GetChildren())
    if (auto* tabs = wxDynamicCast(child, wxAuiTabCtrl)) return tabs;
  return nullptr;
}

TEST(CPEditorTabsInTheFrame, EveryImageHasAReadableTabThatShowsIt) {
  CVelmoraFrame* frame = gui_test::CreateMainFrame();
  wxArrayString paths;
  for (int i = 0; i < 6; ++i)
    paths.Add(wxString::Format(VELMORA_TEST_DATA "/photos/grid6/view%02d.png", i));
  {
    gui_test::FileDialogAnswers answers({paths});
    bool answered = false;
    wxTEST_DIALOG(
        {
          ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_LOAD_IMAGES));
          ASSERT_TRUE(gui_test::PumpUntil(
              [&] { return answered && frame->GetToolBar()->GetToolEnabled(ID_CREATE_PANORAMA); },
              60s));
        },
        frame_test::ChooseImageType(6802, nullptr, &answered));
  }
  frame->GetNotebook()->SetSelection(1);
  gui_test::Pump(300ms);
  CPEditorPanel* editor = frame->GetCPEditorPanel();
  gui_test::SaveScreenshot(frame, "cp-editor-tabs");
  const int text = editor->GetCharHeight();
  for (ImageTabStrip* strip : {editor->GetLeftTabs(), editor->GetRightTabs()}) {
    SCOPED_TRACE(strip == editor->GetLeftTabs() ? "left" : "right");
    EXPECT_EQ(6u, strip->GetPageCount());
    EXPECT_GE(strip->GetSize().y, text + 4) << "the strip shows its tabs";
    wxAuiTabCtrl* tabs = TabsOf(strip);
    ASSERT_NE(nullptr, tabs);
    EXPECT_GE(tabs->GetSize().y, text + 4);
    // A click on the fourth tab, through the X server, shows that image on the strip's side.
    const wxRect tab = tabs->GetPage(3).rect;
    ASSERT_FALSE(tab.IsEmpty());
    ASSERT_GE(tab.height, text);
    ASSERT_TRUE(gui_test::ClickAt(tabs, wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2)));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return strip->GetSelection() == 3; }, 3s));
    const int shown = strip == editor->GetLeftTabs() ? editor->GetLeftImageNr() : editor->GetRightImageNr();
    EXPECT_EQ(3, shown);
  }
  gui_test::SaveScreenshot(frame, "cp-editor-tab-chosen");
  gui_test::DestroyWindowAndWait(frame);
}

}  // namespace
