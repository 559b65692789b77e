// "Leave out the camera's marks" beside "Even out exposure and vignetting": on by default, a
// Create and Save of a ring with a date stamp in every photo's corner keeps no stamp; turned
// off, the setting holds it and the next Create keeps every stamp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filepicker.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "bench/common/CubeViews.h"
#include "bench/common/DateStamp.h"
#include "shell/UiNotifier.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/PreViewPano.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/CExportPanoDlg.h"
#include "ui/LensSettingPnl.h"
#include "ui/StitchImagePanel.h"
#include "ui/StitchSwitches.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using frame_test::Answer;

class MarksSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = gui_test::CreateMainFrame();
    UiNotifier::SetSink([](const std::string&) {});
  }
  void TearDown() override {
    ui::SetLeaveOutMarksSetting(true);
    UiNotifier::SetSink({});
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }

  // Create Panorama, then Save Panoramic Image as the dialog proposes into file; the count of
  // stamp-coloured pixels there.
  long createAndSave(const fs::path& file) {
    wxToolBar* tools = frame->GetToolBar();
    const PreViewPano* before = frame->GetPreviewPano();
    if (!gui_test::SendToolCommand(tools, ID_CREATE_PANORAMA)) return -1;
    if (!gui_test::PumpUntil(
            [&] {
              return g_lmqData->currentPanorama && frame->GetPreviewPano() != before && !frame->GetProgressDialog();
            },
            240s))
      return -1;
    {
      gui_test::DesktopRecorder desktop;
      wxTEST_DIALOG(gui_test::SendToolCommand(tools, ID_SAVE_PANO),
                    Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                      d->GetFileNameField()->SetValue(file.filename().string());
                      d->GetFolderPicker()->SetPath(wxString::FromUTF8(file.parent_path().string()));
                      return wxID_OK;
                    }));
      if (!gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 240s)) return -1;
    }
    if (!gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 30s)) return -1;
    const wxImage saved(wxString::FromUTF8(file.string()));
    if (!saved.IsOk()) return -1;
    long count = 0;
    const unsigned char* p = saved.GetData();
    for (long k = 0; k < static_cast<long>(saved.GetWidth()) * saved.GetHeight(); ++k, p += 3) {
      const int r = p[0] - date_stamp::kRed, g = p[1] - date_stamp::kGreen, b = p[2] - date_stamp::kBlue;
      count += r * r + g * g + b * b < 20 * 20;
    }
    return count;
  }

  CVelmoraFrame* frame = nullptr;
};

TEST_F(MarksSwitch, OnByDefaultAndKeptInTheSettings) {
  // Eight views 45 degrees apart: each stamped corner lies where no other photo looks.
  const fs::path folder = gui_test::DataHome() / "marks-switch";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const CubeViews cube(1200);
  ASSERT_TRUE(cube.ok());
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) {
    wxImage view = cube.view(640, 480, 75, 20 + 45.0 * i, 0, 0);
    date_stamp::draw(view, i);
    view.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    files.push_back((folder / ("view" + std::to_string(10 + i) + ".jpg")).string());
    ASSERT_TRUE(view.SaveFile(wxString::FromUTF8(files.back()), wxBITMAP_TYPE_JPEG));
  }
  frame_test::LoadAsUser(frame, files);
  if (HasFatalFailure()) return;
  g_lmqData->matchSeed = 20261218;
  wxTextCtrl* field = frame->GetStitchImagePanel()->GetLensSettingPnl()->GetHFovField();
  field->SetValue("75");
  field->MarkDirty();
  wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
  enter.SetEventObject(field);
  field->GetEventHandler()->ProcessEvent(enter);

  auto* box = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("leaveOutMarks", frame));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(wxWindow::FindWindowByName("evenBrightness", box->GetParent()), nullptr);
  EXPECT_TRUE(box->GetValue());
  const long left = createAndSave(folder / "left-out.jpg");
  ASSERT_GE(left, 0);
  ASSERT_NE(frame->GetPreviewPano(), nullptr);
  EXPECT_TRUE(frame->GetPreviewPano()->LeavesOutMarks());

  box->SetValue(false);
  wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
  click.SetEventObject(box);
  click.SetInt(0);
  box->GetEventHandler()->ProcessEvent(click);
  EXPECT_FALSE(ui::LeaveOutMarksSetting());
  const long kept = createAndSave(folder / "kept.jpg");
  ASSERT_GE(kept, 0);
  EXPECT_FALSE(frame->GetPreviewPano()->LeavesOutMarks());
  std::cout << "stamp-coloured pixels of the window's save: " << left << ", marks kept " << kept << "\n";
  // With the marks kept the stamps show (the blend takes a few from the photo that lacks them
  // where it follows a seam); hardly a pixel of one without.
  EXPECT_GE(kept, 500);
  EXPECT_LE(left * 10, kept) << left << " against " << kept;
}

}  // namespace
