// The main frame as the user meets it: start state, progress dialog, closing.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/splash.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "shell/AppPaths.h"
#include "shell/ProgressThrdExt.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/wxThumbOperateEvent.h"
#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "stitch/LmqData.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/CPEditorPanel.h"
#include "ui/Canvas2DCircleCrop.h"
#include "ui/Canvas2DPrePano.h"
#include "ui/CircleAdjustPnl.h"
#include "ui/CropViewPnl.h"
#include "ui/MPImageCtrl.h"
#include "ui/MenuShortcut.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/StitchImagePanel.h"

namespace fs = std::filesystem;

namespace {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { frame = gui_test::CreateMainFrame(); }
  void TearDown() override {
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }
  void PostProgress(double percent) {
    qvCommonEvent event(qvEVENT_PROGRESS);
    event.SetRealValue(percent);
    wxQueueEvent(frame, event.Clone());
    gui_test::Pump(std::chrono::milliseconds(50));
  }
  // Closes the frame with the given answer to "Are you sure to exit?"; true once it is gone.
  bool CloseAnswering(int answer) {
    // A frame that stays calls the handler again when the test destroys it: the flag must
    // outlive this call.
    auto gone = std::make_shared<bool>(false);
    CVelmoraFrame* closing = frame;
    frame->Bind(wxEVT_DESTROY, [gone, closing](wxWindowDestroyEvent& e) {
      if (e.GetEventObject() == closing) *gone = true;
      e.Skip();
    });
    wxTEST_DIALOG(frame->Close(), wxExpectModal<wxMessageDialog>(answer));
    gui_test::PumpUntil([&] { return *gone; }, std::chrono::seconds(2));
    if (*gone) frame = nullptr;
    return *gone;
  }
  CVelmoraFrame* frame = nullptr;
};

TEST_F(FrameTest, StartsWithPagesAndLaterCommandsDisabled) {
  gui_test::SaveScreenshot(frame, "frame-start");
  wxAuiNotebook* book = frame->GetNotebook();
  ASSERT_EQ(3u, book->GetPageCount());
  EXPECT_EQ("Source Images", book->GetPageText(0));
  EXPECT_EQ("Match Point", book->GetPageText(1));
  EXPECT_EQ("Panoramic Image", book->GetPageText(2));
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(book->GetPage(i)->IsEnabled()) << "page " << i;

  wxMenuBar* menus = frame->GetMenuBar();
  for (int id : {2701, 2702, 2703, 2705, 2707, 5136, 5137, 5138})
    EXPECT_FALSE(menus->IsEnabled(id)) << "menu item " << id;
  for (int id : {5002, 5000, 2704, 2713, 2714, 2715, 5014, 2719, 5001})
    EXPECT_TRUE(menus->IsEnabled(id)) << "menu item " << id;

  wxToolBar* tools = frame->GetToolBar();
  ASSERT_NE(nullptr, tools);
  EXPECT_EQ(6000, tools->GetId());
  for (int id : {2701, 2702, 2703, 2705, 2707}) {
    EXPECT_FALSE(tools->GetToolEnabled(id)) << "tool " << id;
    EXPECT_FALSE(gui_test::SendToolCommand(tools, id)) << "tool " << id;
  }
  for (int id : {5002, 5000, 2713}) EXPECT_TRUE(tools->GetToolEnabled(id)) << "tool " << id;
  EXPECT_EQ("Ready", frame->GetStatusBar()->GetStatusText(0));
  // The notebook needs its 800 x 600 even without a window manager to maximise the frame.
  EXPECT_GE(book->GetSize().x, 800);
  EXPECT_GE(book->GetSize().y, 600);
}

TEST_F(FrameTest, MenuItemsFollowTheirTools) {
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(ID_CREATE_PANORAMA));
  EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_CREATE_PANORAMA));
  frame->EnableCommand(ID_CREATE_PANORAMA, false);
  EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(ID_CREATE_PANORAMA));
  EXPECT_FALSE(gui_test::SendMenuCommand(frame, ID_CREATE_PANORAMA));
}

TEST_F(FrameTest, ProgressRoundsUpOnlyInTheLastHalfPercent) {
  wxProgressDialog* dialog = frame->OpenProgressDialog("Loading Images");
  ASSERT_NE(nullptr, dialog);
  gui_test::PumpUntil([dialog] { return dialog->IsShownOnScreen(); });
  PostProgress(42.7);
  EXPECT_EQ(42, dialog->GetValue());
  gui_test::SaveScreenshot(dialog, "frame-progress-42");
  PostProgress(99.4);
  EXPECT_EQ(99, dialog->GetValue());
  PostProgress(99.6);
  EXPECT_EQ(100, dialog->GetValue());
}

TEST_F(FrameTest, CancelOnTheProgressDialogClosesIt) {
  wxProgressDialog* dialog = frame->OpenProgressDialog("Loading Images");
  gui_test::PumpUntil([dialog] { return dialog->IsShownOnScreen(); });
  PostProgress(10);
  wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
  ASSERT_NE(nullptr, cancel);
  ASSERT_TRUE(gui_test::Click(cancel));
  // The next percentage finds the dialog cancelled: the progress worker answers with 1008.
  PostProgress(20);
  EXPECT_TRUE(gui_test::PumpUntil([&] { return frame->GetProgressDialog() == nullptr; }));
  EXPECT_FALSE(frame->GetProgressThread()->SetProgress(30)) << "cancelled until resumed";
  gui_test::SaveScreenshot(frame, "frame-progress-cancelled");
}

TEST_F(FrameTest, AnsweringNoKeepsTheFrame) {
  EXPECT_FALSE(CloseAnswering(wxNO));
  ASSERT_NE(nullptr, frame);
  EXPECT_TRUE(frame->IsShown());
  gui_test::SaveScreenshot(frame, "frame-close-no");
  // Exit asks the same question.
  bool sent = false;
  wxTEST_DIALOG(sent = gui_test::SendMenuCommand(frame, ID_EXIT),
                wxExpectModal<wxMessageDialog>(wxNO));
  EXPECT_TRUE(sent);
  gui_test::Pump();
  EXPECT_TRUE(frame->IsShown());
}

TEST_F(FrameTest, AnsweringYesSavesSettingsAndEmptiesTheRunFolderButKeepsIt) {
  const fs::path config = gui_test::DataHome() / "appconfig.xml";
  fs::remove(config);
  const fs::path temp = AppPaths::TempDir();
  std::ofstream(temp / "lmq_tmp_pano.jpg") << "x";
  fs::create_directories(temp / "raw");
  std::ofstream(temp / "raw" / "a.tif") << "x";

  ASSERT_TRUE(CloseAnswering(wxYES));
  EXPECT_TRUE(fs::exists(config));
  EXPECT_TRUE(fs::is_directory(temp));
  // Only the owner record stays: it lets a later start tell a live run from a dead one.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{".owner"}, left);
}

}  // namespace

namespace {

// The canvases take the focus when the pointer comes in and use no keys; they once swallowed
// every key, and with them the menu's shortcuts: Ctrl+F5 did nothing while the pointer rested
// on the crop view. Each case gives one window the focus and presses two shortcuts there.
TEST_F(FrameTest, MenuShortcutsWorkWhereverTheFocusIs) {
  g_lmqData.reset();  // Create then answers that it needs two images
  frame->EnablePanels(true, true, true);
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  CircleAdjustPnl* circle = frame->GetStitchImagePanel()->GetCircleAdjustPnl();
  circle->GetCenterXField()->Enable();  // a fisheye project
  struct Case {
    const char* where;
    int page;
    wxWindow* window;
  } cases[] = {
      {"the crop view", 0, frame->GetStitchImagePanel()->GetCropViewPnl()->GetCanvas()},
      {"a circle field", 0, circle->GetCenterXField()},
      {"a control-point canvas", 1, frame->GetCPEditorPanel()->GetLeftCanvas()},
      {"the 2D preview", 2, frame->GetPreviewPanel()->GetCanvas2D()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    frame->GetNotebook()->SetSelection(c.page);
    gui_test::Pump();
    ASSERT_TRUE(c.window->IsShownOnScreen());
    wxUIActionSimulator().MouseMove(c.window->ClientToScreen(wxPoint(5, 5)));  // it rests there
    c.window->SetFocus();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return wxWindow::FindFocus() == c.window; }));

    wxString told;
    wxTEST_DIALOG(
        {
          gui_test::PressKey(WXK_F5, wxMOD_CONTROL);
          gui_test::PumpUntil([&] { return !told.empty(); }, std::chrono::seconds(2));
        },
        frame_test::Answer<wxMessageDialog>([&](wxMessageDialog* box) {
          told = box->GetMessage();
          return wxID_OK;
        }));
    EXPECT_TRUE(told.StartsWith("A panorama needs at least two images")) << told;

    gui_test::FileDialogAnswers answers({wxArrayString()});
    gui_test::PressKey('O', wxMOD_CONTROL);
    gui_test::PumpUntil([&] { return !answers.asked.empty(); }, std::chrono::seconds(2));
    EXPECT_EQ(std::vector<wxString>{"Open Images"}, answers.asked);
  }
}

// A key-down event names the key itself: Ctrl with Tab, Backspace or Enter is not Ctrl+I, H or
// M, although a character event gives those letters the same codes. Ctrl+Tab once reached the
// import command through the canvases.
TEST_F(FrameTest, ControlWithTabIsNoLetterShortcut) {
  wxWindow* canvas = frame->GetStitchImagePanel()->GetCropViewPnl()->GetCanvas();
  const auto withControl = [&](wxEventType type, int code) {
    wxKeyEvent e(type);
    e.m_keyCode = code;
    e.SetControlDown(true);
    e.SetEventObject(canvas);
    return e;
  };
  EXPECT_TRUE(ui::IsMenuShortcut(withControl(wxEVT_KEY_DOWN, 'I'), canvas));
  EXPECT_TRUE(ui::IsMenuShortcut(withControl(wxEVT_CHAR, 'I' - 'A' + 1), canvas));
  EXPECT_FALSE(ui::IsMenuShortcut(withControl(wxEVT_KEY_DOWN, WXK_TAB), canvas));
  EXPECT_FALSE(ui::IsMenuShortcut(withControl(wxEVT_KEY_DOWN, WXK_BACK), canvas));
}

// The photo dialogs once opened on JPEG, so a folder of PNG photos looked empty. They open on
// "All images" (every format but camera RAW, whose files are converted first) and keep the
// per-format filters after it.
TEST_F(FrameTest, PhotoDialogsOpenOnAllImagesWithTheFormatsAfterIt) {
  gui_test::FileDialogAnswers answers({wxArrayString(), wxArrayString()});
  ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_LOAD_IMAGES));
  frame->EnablePanels(true, true, true);
  wxThumbOperateEvent add(wxID_ANY, THUMB_OP_ADD);
  frame->GetEventHandler()->ProcessEvent(add);
  ASSERT_EQ(2u, answers.wildcards.size());
  EXPECT_EQ((std::vector<wxString>{"Open Images", "Add Images"}), answers.asked);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(answers.asked[i]);
    EXPECT_EQ(0, answers.filters[i]);
    const wxArrayString fields = wxSplit(answers.wildcards[i], '|', '\0');
    ASSERT_EQ(14u, fields.size()) << answers.wildcards[i];
    EXPECT_EQ("All images(*.jpeg;*.jpg;*.png;*.tga;*.tiff;*.tif;*.bmp)", fields[0]);
    const wxArrayString all = wxSplit(fields[1], ';', '\0');
    for (const char* pattern : {"*.png", "*.PNG", "*.jpg", "*.JPG", "*.jpeg", "*.tif", "*.TIFF",
                                "*.tga", "*.bmp"})
      EXPECT_NE(wxNOT_FOUND, all.Index(pattern)) << pattern;
    for (const char* raw : {"*.NEF", "*.nef", "*.CR2", "*.dng"})
      EXPECT_EQ(wxNOT_FOUND, all.Index(raw)) << raw;
    EXPECT_EQ("JPEG Image Format(*.jpeg;*.jpg)", fields[2]);
    EXPECT_EQ("Camera Raw(*.NEF;*.CRW;*.CR2;*.dng)", fields[12]);
  }
}

TEST_F(FrameTest, HelpFeedbackAndWebsiteOpenTheMakersPages) {
  gui_test::DesktopRecorder desktop;
  for (int id : {int(ID_HELP), int(ID_FEEDBACK), int(ID_WEBSITE)})
    EXPECT_TRUE(gui_test::SendMenuCommand(frame, id)) << id;
  const std::vector<wxString> want = {"https://" + CVelmoraFrame::WebHost() + "/support.php",
                                      "https://" + CVelmoraFrame::WebHost() + "/support.php",
                                      "https://" + CVelmoraFrame::WebHost()};
  EXPECT_EQ(want, desktop.urls);
}

TEST_F(FrameTest, AboutShowsThePictureAndClosesItByItself) {
  auto splashes = [] {
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows)
      if (dynamic_cast<wxSplashScreen*>(w) && !w->IsBeingDeleted()) ++n;
    return n;
  };
  ASSERT_EQ(0, splashes());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(gui_test::SendMenuCommand(frame, ID_ABOUT));
  // Not modal: the command is back at once with the picture on screen.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  ASSERT_TRUE(gui_test::PumpUntil([&] { return splashes() == 1; }));
  wxWindow* about = nullptr;
  for (wxWindow* w : wxTopLevelWindows)
    if (dynamic_cast<wxSplashScreen*>(w)) about = w;
  ASSERT_NE(nullptr, about);
  EXPECT_EQ(wxSize(480, 300), about->GetSize());
  const fs::path shot = gui_test::SaveScreenshot(about, "frame-about");
  EXPECT_GT(gui_test::CountColours(wxImage(wxString::FromUTF8(shot.string()))), 1);
  EXPECT_TRUE(gui_test::PumpUntil([&] { return splashes() == 0; }, std::chrono::seconds(4)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
}

}  // namespace
