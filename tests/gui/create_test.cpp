// Making, saving and reusing a panorama in the real frame, and the preview page, export dialog
// and parameter-set dialog on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/progdlg.h>
#include <wx/msgdlg.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>

#include "shell/AppPaths.h"
#include "photos/OriginalImage.h"
#include "photos/PanoImage.h"
#include "publish/CubeFaceSize.h"
#include "shell/SafeFileWrite.h"
#include "settings/StitchParamStore.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/wxImageZoomEvent.h"
#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "ui/CPublishDlg.h"
#include "stitch/LmqData.h"
#include "tests/shell/small_disk.h"
#include "tests/shell/ui_message_recorder.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "tests/gui/harness/StatusTexts.h"
#include "photos/PanoramaMetadata.h"
#include "ui/CExportPanoDlg.h"
#include "ui/Canvas2DPrePano.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/StitchingParametersManageDlg.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kGrid6 = VELMORA_TEST_DATA "/photos/grid6/";

using frame_test::Answer;
using frame_test::FillProject;

std::vector<std::string> Grid6() {
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(kGrid6 + "view0" + std::to_string(i) + ".png");
  return files;
}

// Eight photos of 2400 x 1800 made from the grid views, two of them mirrored.
std::vector<std::string> LargePhotos() {
  const fs::path dir = gui_test::DataHome() / "large-photos";
  fs::create_directories(dir);
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) {
    const fs::path path = dir / ("large" + std::to_string(i) + ".jpg");
    if (!fs::exists(path)) {
      wxImage view(wxString::FromUTF8(kGrid6 + "view0" + std::to_string(i % 6) + ".png"));
      view.Rescale(2400, 1800, wxIMAGE_QUALITY_BILINEAR);
      if (i >= 6) view = view.Mirror();
      view.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_JPEG);
    }
    files.push_back(path.string());
  }
  return files;
}

// Names with modification times of the files below a folder.
std::map<std::string, fs::file_time_type> Listing(const fs::path& dir) {
  std::map<std::string, fs::file_time_type> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), dir).string()] = it->last_write_time();
  return out;
}

int SaveDialogAs(CExportPanoDlg* d, int type, const wxString& height, const wxString& name,
                 const fs::path& folder) {
  d->GetTypeChoice()->SetSelection(type);
  wxCommandEvent choice(wxEVT_CHOICE, CExportPanoDlg::ID_TYPE);
  choice.SetInt(type);
  d->GetEventHandler()->ProcessEvent(choice);
  d->GetHeightField()->SetValue(height);
  d->GetFileNameField()->SetValue(name);
  d->GetFolderPicker()->SetPath(wxString::FromUTF8(folder.string()));
  return wxID_OK;
}

class CreateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = gui_test::CreateMainFrame();
    fs::remove_all(AppPaths::StitchParamDir());
  }
  void TearDown() override {
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }
  wxToolBar* tools() { return frame->GetToolBar(); }
  bool WaitForPreview(PanoImage* before) {
    return gui_test::PumpUntil(
        [&] {
          return g_lmqData && g_lmqData->currentPanorama &&
                 g_lmqData->currentPanorama != before && !frame->GetProgressDialog();
        },
        240s);
  }
  CVelmoraFrame* frame = nullptr;
};

TEST_F(CreateFlow, StitchSavePublishAndReuseParameters) {
  FillProject(Grid6());
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  frame->EnableCommand(ID_STITCH_WITH_PARAMS, true);
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(frame->GetProgressDialog());
  EXPECT_TRUE(frame->GetProgressDialog()->GetMessage().StartsWith("Stitching ..."));
  gui_test::SaveScreenshot(frame->GetProgressDialog(), "create-stitching");

  // Cancel, then Create Panorama again: refused while the first job runs; its result comes.
  wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA),
                wxExpectModal<wxMessageDialog>(wxOK));
  ASSERT_TRUE(WaitForPreview(nullptr));
  EXPECT_EQ(frame->GetNotebook()->GetSelection(), 2);
  EXPECT_EQ(g_lmqData->currentPanorama->getWidth(), 2000);
  EXPECT_EQ(g_lmqData->currentPanorama->getHeight(), 1000);
  for (int id : {ID_SAVE_PANO, ID_PUBLISH, ID_SAVE_PARAMS}) EXPECT_TRUE(tools()->GetToolEnabled(id));
  gui_test::Pump(300ms);
  gui_test::SaveScreenshot(frame, "create-preview");

  // Publish before Save: the message, nothing else.
  wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_PUBLISH),
                wxExpectModal<wxMessageDialog>(wxOK));

  const fs::path out = gui_test::DataHome() / "out";
  fs::remove_all(out);
  wxString offered, content;
  {
    gui_test::DesktopRecorder desktop;
    wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_SAVE_PANO),
                  Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                    offered = d->GetFullSizeButton()->IsShown() ? d->GetFullSizeButton()->GetLabel() : "";
                    content = d->GetContentLabel()->GetLabel();
                    return SaveDialogAs(d, 0, "1000", "grid6.jpg", out);
                  }),
                  wxExpectModal<wxMessageDialog>(wxYES));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 120s));
    EXPECT_EQ(fs::path(desktop.folders[0].ToStdString()), out / "");
    // The progress worker closes its dialog on its own schedule, after or before the folder.
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 30s));
  }
  // Six views with a focal length of 1000 pixels: the whole sphere at their resolution is
  // 2 pi x 1000 pixels wide, of which they fill a little over a fifth.
  int fullWidth = 0, fullHeight = 0, contentWidth = 0, contentHeight = 0;
  EXPECT_EQ(2, std::sscanf(offered.utf8_str(), "Full size: %d x %d", &fullWidth, &fullHeight)) << offered;
  EXPECT_NEAR(2 * M_PI * 1000.07, fullWidth, 30) << offered;
  EXPECT_EQ(fullWidth, 2 * fullHeight);
  EXPECT_EQ(2, std::sscanf(content.utf8_str(), "The photos fill %d x %d", &contentWidth, &contentHeight)) << content;
  EXPECT_NEAR(contentWidth, fullWidth * (2 * 16 + 45) / 360.0, fullWidth * 0.04) << content;
  EXPECT_GT(contentHeight, 600);
  EXPECT_LT(contentHeight, fullHeight / 2);
  // The status bar says where the file went.
  EXPECT_EQ("Saved " + wxString::FromUTF8((out / "grid6.jpg").string()),
            frame->GetStatusBar()->GetStatusText(0));
  wxImage saved(wxString::FromUTF8((out / "grid6.jpg").string()));
  ASSERT_TRUE(saved.IsOk());
  // The grid fills part of the sphere: the file holds the box of its photos, placed on the
  // 2000 x 1000 sphere by its tags.
  const std::optional<SpherePlacement> placed =
      ReadSpherePlacement((out / "grid6.jpg").string(), saved.GetWidth(), saved.GetHeight());
  ASSERT_TRUE(placed);
  EXPECT_EQ(2000, placed->fullWidth);
  EXPECT_EQ(1000, placed->fullHeight);
  EXPECT_NEAR(saved.GetWidth(), 2000.0 * contentWidth / fullWidth, 20);
  EXPECT_GT(gui_test::CountColours(saved, 100), 50);

  // Publish after Save: the publish dialog opens on the saved file (cancelled here).
  wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_PUBLISH),
                wxExpectDismissableModal<CPublishDlg>(wxID_CANCEL));
  EXPECT_EQ(frame->GetConfig().m_publishConf.PanoFileName,
            wxString::FromUTF8((out / "grid6.jpg").string()));
  EXPECT_EQ(frame->GetConfig().m_publishConf.PanoType, 1);

  // Save Parameters: names that would leave the folder or hide the file are refused.
  fs::create_directories(AppPaths::StitchParamDir());
  wxTEST_DIALOG(
      gui_test::SendToolCommand(tools(), ID_SAVE_PARAMS),
      Answer<wxTextEntryDialog>([](wxTextEntryDialog* d) {
        EXPECT_EQ(d->GetValue(), "param1");
        d->SetValue("a/b");
        return wxID_OK;
      }),
      wxExpectModal<wxMessageDialog>(wxOK),
      Answer<wxTextEntryDialog>([](wxTextEntryDialog* d) { d->SetValue("../x"); return wxID_OK; }),
      wxExpectModal<wxMessageDialog>(wxOK),
      Answer<wxTextEntryDialog>([](wxTextEntryDialog* d) { d->SetValue(".x"); return wxID_OK; }),
      wxExpectModal<wxMessageDialog>(wxOK),
      Answer<wxTextEntryDialog>([](wxTextEntryDialog* d) { d->SetValue("param1"); return wxID_OK; }),
      Answer<StitchingParametersManageDlg>([](StitchingParametersManageDlg* d) {
        EXPECT_GE(d->GetSelectedRow(), 0);
        if (d->GetSelectedRow() >= 0) {
          EXPECT_EQ(d->GetList()->GetItemText(d->GetSelectedRow()), "param1");
        }
        return wxID_OK;
      }));
  StitchParam param;
  EXPECT_TRUE(ReadParameterSetFile(AppPaths::StitchParamDir() / "param1.xml", param));
  EXPECT_EQ(param.positions.size(), 6u);
  EXPECT_FALSE(fs::exists(AppPaths::StitchParamDir().parent_path() / "x.xml"));

  // Stitch With Used Parameters; it voids the earlier save.
  PanoImage* before = g_lmqData->currentPanorama;
  wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_STITCH_WITH_PARAMS),
                Answer<StitchingParametersManageDlg>([](StitchingParametersManageDlg* d) {
                  d->SelectByName("param1");
                  wxCommandEvent stitch(wxEVT_BUTTON, StitchingParametersManageDlg::ID_STITCH);
                  d->GetEventHandler()->ProcessEvent(stitch);
                  EXPECT_EQ(d->GetSelectedName(), "param1");
                  return wxID_OK;
                }));
  // While the stitch runs, the status bar no longer names the file saved before.
  EXPECT_EQ("Stitching ...", frame->GetStatusBar()->GetStatusText(0));
  ASSERT_TRUE(WaitForPreview(before));
  EXPECT_EQ(g_lmqData->currentPanorama->getWidth(), 2000);
  EXPECT_EQ("Ready", frame->GetStatusBar()->GetStatusText(0)) << "the saved file is not shown";
  wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_PUBLISH),
                wxExpectModal<wxMessageDialog>(wxOK));

  // Cube with face 600: a 2000 x 1000 sphere, then a 3600 x 600 strip in its place.
  {
    gui_test::DesktopRecorder desktop;
    wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_SAVE_PANO),
                  Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                    return SaveDialogAs(d, 1, "600", "cube.jpg", out);
                  }));
    EXPECT_EQ("Saving Pano image...", frame->GetStatusBar()->GetStatusText(0));
    // The progress window stays until the strip is in place.
    bool stripWhenClosed = false;
    ASSERT_TRUE(gui_test::PumpUntil(
        [&] {
          if (frame->GetProgressDialog()) return false;
          stripWhenClosed = fs::exists(out / "cube.jpg");
          return true;
        },
        180s));
    EXPECT_TRUE(stripWhenClosed);
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 180s));
  }
  EXPECT_EQ("Saved " + wxString::FromUTF8((out / "cube.jpg").string()),
            frame->GetStatusBar()->GetStatusText(0));
  wxImage cube(wxString::FromUTF8((out / "cube.jpg").string()));
  ASSERT_TRUE(cube.IsOk());
  EXPECT_EQ(cube.GetWidth(), 3600);
  EXPECT_EQ(cube.GetHeight(), 600);
  EXPECT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 10s));

  // Faces that 5/3 does not divide: the strip is still six faces of the size shown.
  for (const int face : {466, 799}) {
    SCOPED_TRACE(face);
    const std::string name = "cube" + std::to_string(face) + ".jpg";
    wxString shownWidth;
    {
      gui_test::DesktopRecorder desktop;
      wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_SAVE_PANO),
                    Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                      const wxString typed = wxString::Format("%d", face);
                      const int answer = SaveDialogAs(d, 1, typed, name, out);
                      shownWidth = d->GetWidthField()->GetValue();
                      return answer;
                    }));
      ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 180s));
    }
    EXPECT_EQ(wxString::Format("%d", 6 * face), shownWidth);
    wxImage strip(wxString::FromUTF8((out / name).string()));
    ASSERT_TRUE(strip.IsOk());
    EXPECT_EQ(strip.GetWidth(), 6 * face);
    EXPECT_EQ(strip.GetHeight(), face);
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 10s));
  }

  // A cube that cannot be written: the file at its name stays as it was, and the user is told
  // which file and why.
  app_test::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "no small file system for the full-disk cube save";
  const fs::path old = disk.root() / "cube.jpg";
  WriteFileReplacing(old, "the user's cube", FileMode::Plain);
  disk.FillLeaving(16 * 1024);
  {
    app_test::UiMessageRecorder told;
    gui_test::DesktopRecorder desktop;
    wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_SAVE_PANO),
                  Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                    return SaveDialogAs(d, 1, "600", "cube.jpg", disk.root());
                  }),
                  wxExpectModal<wxMessageDialog>(wxYES));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 180s));
    ASSERT_EQ(told.messages().size(), 1u);
    EXPECT_NE(told.messages()[0].find(old.string()), std::string::npos) << told.messages()[0];
    EXPECT_NE(told.messages()[0].find("No space left on device"), std::string::npos)
        << told.messages()[0];
  }
  EXPECT_EQ(ReadWholeFile(old), "the user's cube");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk.root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cube.jpg", "filler"}));
  EXPECT_FALSE(fs::exists(AppPaths::TempDir() / "lmq_cube_source.jpg")) << "the sphere goes";
  EXPECT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 10s));

  // A sphere that cannot be written: the box says only which file and why.
  wxString shown;
  wxTEST_DIALOG(
      {
        ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_SAVE_PANO));
        ASSERT_TRUE(gui_test::PumpUntil([&] { return !shown.empty(); }, 180s));
      },
      Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
        return SaveDialogAs(d, 0, "2000", "sphere.jpg", disk.root());
      }),
      Answer<wxMessageDialog>([&](wxMessageDialog* box) {
        shown = box->GetMessage();
        return wxID_OK;
      }));
  EXPECT_TRUE(shown.StartsWith("The panorama cannot be saved: ")) << shown;
  EXPECT_TRUE(shown.Contains("sphere.jpg")) << shown;
  EXPECT_TRUE(shown.Contains("No space left on device")) << shown;
  EXPECT_FALSE(shown.Contains("match point")) << shown;
  EXPECT_FALSE(fs::exists(disk.root() / "sphere.jpg"));
}

TEST_F(CreateFlow, AFailingStitchSaysWhyAndClosesTheDialog) {
  const fs::path noise = gui_test::DataHome() / "noise.png";
  wxImage picture(800, 600);
  unsigned seed = 7;
  for (int i = 0; i < 800 * 600 * 3; ++i) {
    seed = seed * 1103515245u + 12345u;
    picture.GetData()[i] = static_cast<unsigned char>(seed >> 16);
  }
  picture.SaveFile(wxString::FromUTF8(noise.string()), wxBITMAP_TYPE_PNG);
  FillProject({kGrid6 + "view00.png", noise.string()});
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  wxString shown;
  wxTEST_DIALOG(
      {
        gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA);
        gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 120s);
      },
      Answer<wxMessageDialog>([&](wxMessageDialog* d) {
        shown = d->GetMessage();
        return wxID_OK;
      }));
  EXPECT_FALSE(shown.empty());
  EXPECT_FALSE(frame->GetProgressDialog());
}

// Cancel and the close box of the stitch dialog: the job stops soon, the panorama shown before
// stays, and the run folder keeps nothing of the cancelled job.
TEST_F(CreateFlow, CancelStopsTheStitchAndKeepsThePanoramaShown) {
  // The mirrored photos match nothing; the first stitch names them instead of a box.
  app_test::UiMessageRecorder told;
  FillProject(LargePhotos());
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); }, 240s));
  PanoImage* shown = g_lmqData->currentPanorama;
  const int shownWidth = shown->getWidth();
  ASSERT_EQ(told.messages().size(), 1u);
  EXPECT_NE(told.messages()[0].find("large6.jpg"), std::string::npos) << told.messages()[0];
  gui_test::Pump(300ms);
  const fs::path runDir = AppPaths::TempDir();
  const auto before = Listing(runDir);

  // Early enough that the job is still at its photos: a second stitch of the same photos keeps
  // their points and is through in well under a second.
  struct Case {
    const char* how;
    std::chrono::milliseconds after;  // from the start of the stitch
  } cases[] = {
      {"the Cancel button", 100ms}, {"the close box", 250ms}, {"the Cancel button", 175ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " after " + std::to_string(c.after.count()) + " ms");
    frame->SetStatusText(wxEmptyString, 0);
    ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
    wxProgressDialog* dialog = frame->GetProgressDialog();
    ASSERT_TRUE(dialog);
    gui_test::Pump(c.after);
    ASSERT_EQ(dialog, frame->GetProgressDialog()) << "the stitch ended before the cancel";
    const auto cancelled = std::chrono::steady_clock::now();
    if (c.how == std::string("the close box")) {
      dialog->Close();
    } else {
      auto* cancel = wxDynamicCast(wxWindow::FindWindowById(wxID_CANCEL, dialog), wxButton);
      ASSERT_TRUE(cancel);
      ASSERT_TRUE(gui_test::Click(cancel));
    }
    // The job tells the frame that it ended; the frame says so in the status bar.
    const auto ended = [&] {
      return frame->GetStatusBar()->GetStatusText(0) == "The stitch was cancelled.";
    };
    ASSERT_TRUE(gui_test::PumpUntil(ended, 20s));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    EXPECT_LE(seconds, 2.0);
    std::printf("cancelled with %s after %lld ms: the job ended %.2f s later\n", c.how,
                static_cast<long long>(c.after.count()), seconds);
    EXPECT_FALSE(frame->GetProgressDialog());
    gui_test::Pump(500ms);  // a result would have come by now

    EXPECT_EQ(shown, g_lmqData->currentPanorama);
    EXPECT_EQ(shownWidth, g_lmqData->currentPanorama->getWidth());
    EXPECT_EQ(2, frame->GetNotebook()->GetSelection());
    EXPECT_TRUE(tools()->GetToolEnabled(ID_SAVE_PANO));
    const auto after = Listing(runDir);
    for (const auto& [name, stamp] : after) {
      const auto was = before.find(name);
      EXPECT_TRUE(was != before.end() && was->second == stamp)
          << name << " was written by the cancelled job";
    }
  }
  gui_test::SaveScreenshot(frame, "stitch-cancelled");
}

// The frame's close box while a stitch runs: its progress dialog has disabled the frame, and
// the request was once dropped without a word. Now the user is asked: No lets the job go on to
// its result; Yes cancels it the usual way and quits once it has ended, with the run folder
// emptied as at any exit.
TEST_F(CreateFlow, TheCloseBoxDuringAStitchAsksToCancelAndQuit) {
  FillProject(Grid6());
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  const auto closeBoxAnswering = [&](int answer) {
    ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
    wxProgressDialog* dialog = frame->GetProgressDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(gui_test::PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    ASSERT_FALSE(frame->IsEnabled()) << "the progress dialog holds the frame";
    wxString asked;
    wxTEST_DIALOG(
        {
          ASSERT_TRUE(gui_test::ClickCloseBox(frame));
          gui_test::PumpUntil([&] { return !asked.empty(); }, 5s);
        },
        Answer<wxMessageDialog>([&](wxMessageDialog* box) {
          asked = box->GetMessage();
          return answer;
        }));
    EXPECT_EQ("A job is still running. Do you want to cancel it and exit?", asked);
  };

  closeBoxAnswering(wxID_NO);
  ASSERT_TRUE(WaitForPreview(nullptr)) << "the job goes on to its result";
  EXPECT_TRUE(frame->IsShown());

  wxString lastStatus;
  bool gone = false;
  CVelmoraFrame* closing = frame;
  frame->Bind(wxEVT_DESTROY, [&, closing](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == closing) {
      gone = true;
      lastStatus = closing->GetStatusBar()->GetStatusText(0);
    }
    e.Skip();
  });
  closeBoxAnswering(wxID_YES);
  ASSERT_TRUE(gui_test::PumpUntil([&] { return gone; }, 60s));
  frame = nullptr;
  EXPECT_EQ("The stitch was cancelled.", lastStatus) << "the job ended by its cancel";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(AppPaths::TempDir()))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{".owner"}, left);
}

// The export dialog's cases, without a project.
TEST(ExportDialog, FollowsTheRecordAndTheChoices) {
  g_lmqData.reset();
  SavePanoConf conf;
  conf.PanoFn = "/tmp/out/pano.jpg";
  CExportPanoDlg d(nullptr, conf);
  EXPECT_EQ(d.GetTypeChoice()->GetSelection(), 0);
  EXPECT_EQ(d.GetWidthField()->GetValue(), "4000");
  EXPECT_FALSE(d.GetWidthField()->IsEnabled());
  EXPECT_EQ(d.GetHeightField()->GetValue(), "2000");
  EXPECT_EQ(d.GetFormatChoice()->GetSelection(), 0);
  EXPECT_EQ(d.GetFileNameField()->GetValue(), "pano.jpg");
  EXPECT_FALSE(d.GetQualityLabel()->IsShown());

  auto choose = [&](int type) {
    d.GetTypeChoice()->SetSelection(type);
    wxCommandEvent e(wxEVT_CHOICE, CExportPanoDlg::ID_TYPE);
    d.GetEventHandler()->ProcessEvent(e);
  };
  // Switching back and forth shows the same sizes every time; a typed height carries over.
  struct Switch { int type; const char* typed; const char* width; const char* height; };
  for (const Switch& c : {Switch{1, nullptr, "7200", "1200"}, Switch{0, nullptr, "4000", "2000"},
                          Switch{1, nullptr, "7200", "1200"}, Switch{0, nullptr, "4000", "2000"},
                          Switch{0, "3000", "6000", "3000"}, Switch{1, nullptr, "10800", "1800"},
                          Switch{0, nullptr, "6000", "3000"}, Switch{1, "1000", "6000", "1000"},
                          Switch{0, nullptr, "3332", "1666"}, Switch{1, nullptr, "6000", "1000"}}) {
    choose(c.type);
    if (c.typed) d.GetHeightField()->SetValue(c.typed);
    EXPECT_TRUE(d.ConfirmHeight());  // as leaving the field or pressing Save does
    EXPECT_EQ(d.GetWidthField()->GetValue(), c.width) << c.type << " " << (c.typed ? c.typed : "");
    EXPECT_EQ(d.GetHeightField()->GetValue(), c.height) << c.type << " " << (c.typed ? c.typed : "");
  }

  struct Case { const char* text; int type; const char* caption; const char* width; };
  for (const Case& c : {Case{"15", 0, "QV", "2000"}, Case{"", 0, " QV ", "2000"},
                        Case{"15", 1, "QV", "6000"}}) {
    choose(c.type);
    d.GetHeightField()->SetValue(c.text);
    wxString caption;
    wxTEST_DIALOG(d.ConfirmHeight(), Answer<wxMessageDialog>([&](wxMessageDialog* m) {
                    caption = m->GetTitle();
                    return wxID_OK;
                  }));
    EXPECT_EQ(caption, c.caption) << c.text;
    EXPECT_EQ(d.GetHeightField()->GetValue(), "1000");
    EXPECT_EQ(d.GetWidthField()->GetValue(), c.width);
  }
  choose(0);
  d.GetHeightField()->SetValue("25000");
  EXPECT_EQ(d.GetWidthField()->GetValue(), "40000");
  EXPECT_TRUE(d.ConfirmHeight());
  EXPECT_EQ(d.GetHeightField()->GetValue(), "20000");

  d.GetFormatChoice()->SetSelection(1);
  wxCommandEvent png(wxEVT_CHOICE, CExportPanoDlg::ID_FORMAT);
  d.GetEventHandler()->ProcessEvent(png);
  EXPECT_EQ(d.GetFileNameField()->GetValue(), "pano.png");
  EXPECT_EQ(d.GetFormatCode(), 2);

  // A name without a known extension gets the format's; a known one decides the format.
  wxString path;
  int type = 0, unused = 0, w = 0, h = 0, q = 0, code = 0;
  d.GetFileNameField()->SetValue("trip");
  d.SaveSettings(path, type, unused, w, h, q, code);
  EXPECT_TRUE(path.EndsWith("/tmp/out/trip.png")) << path;
  EXPECT_EQ(code, 2);
  EXPECT_EQ(q, 100);
  d.GetFileNameField()->SetValue("trip.BMP");
  d.SaveSettings(path, type, unused, w, h, q, code);
  EXPECT_EQ(code, 4);
  EXPECT_EQ(d.GetSaveConf().PanoFn, path);
}

// "Crop to the photos": ticked for a partial panorama while the settings keep it on; a ring
// keeps its whole sphere, and its choice does not change the setting.
TEST(ExportDialog, CropToThePhotosForAPartialPanorama) {
  g_lmqData.reset();
  PanoramaSizes partial, ring;
  partial.fullWidth = 8000, partial.fullHeight = 4000, partial.contentWidth = 2622, partial.contentHeight = 437;
  ring.fullWidth = 8000, ring.fullHeight = 4000, ring.contentWidth = 8000, ring.contentHeight = 900;
  struct Case {
    const char* name;
    PanoramaSizes sizes;
    bool setting;
    bool shown;       // ticked when the dialog opens
    bool click;       // the user toggles it
    bool kept;        // the setting afterwards
  } cases[] = {
      {"partial", partial, true, true, false, true},
      {"partial, switched off", partial, true, true, true, false},
      {"partial, off in the settings", partial, false, false, false, false},
      {"ring", ring, true, false, false, true},
      {"ring, switched on for this save", ring, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavePanoConf conf;
    conf.PanoFn = "/tmp/out/pano.jpg";
    conf.CropToPhotos = c.setting;
    CExportPanoDlg d(nullptr, conf);
    d.OfferSizes(c.sizes);
    ASSERT_TRUE(d.GetCropBox()->IsShown());
    EXPECT_EQ(d.GetCropBox()->GetLabel(), "Crop to the photos");
    EXPECT_EQ(c.shown, d.GetCropBox()->GetValue());
    if (c.click) {
      d.GetCropBox()->SetValue(!c.shown);
      wxCommandEvent e(wxEVT_CHECKBOX, CExportPanoDlg::ID_CROP);
      d.GetEventHandler()->ProcessEvent(e);
    }
    EXPECT_EQ(c.shown != c.click, d.CropToPhotos());
    wxString path;
    int type = 0, unused = 0, w = 0, h = 0, q = 0, code = 0;
    d.SaveSettings(path, type, unused, w, h, q, code);
    EXPECT_EQ(c.kept, d.GetSaveConf().CropToPhotos);
  }
  // A cube is cut from the whole sphere.
  SavePanoConf conf;
  CExportPanoDlg d(nullptr, conf);
  d.OfferSizes(partial);
  d.GetTypeChoice()->SetSelection(1);
  wxCommandEvent e(wxEVT_CHOICE, CExportPanoDlg::ID_TYPE);
  d.GetEventHandler()->ProcessEvent(e);
  EXPECT_FALSE(d.GetCropBox()->IsEnabled());
  EXPECT_FALSE(d.CropToPhotos());
}

// The stitched panorama's full size is offered beside the last one, which stays until taken.
TEST(ExportDialog, OffersTheFullSize) {
  g_lmqData.reset();
  SavePanoConf conf;
  conf.PanoFn = "/tmp/out/pano.jpg";
  CExportPanoDlg d(nullptr, conf);
  EXPECT_FALSE(d.GetFullSizeButton()->IsShown()) << "nothing offered before the sizes are known";
  PanoramaSizes sizes;
  sizes.fullWidth = 46898, sizes.fullHeight = 23449;
  sizes.contentWidth = 46000, sizes.contentHeight = 9100;
  d.OfferSizes(sizes);
  EXPECT_TRUE(d.GetFullSizeButton()->IsShown());
  EXPECT_EQ(d.GetFullSizeButton()->GetLabel(), "Full size: 46898 x 23449");
  EXPECT_TRUE(d.GetContentLabel()->IsShown());
  EXPECT_EQ(d.GetContentLabel()->GetLabel(), "The photos fill 46000 x 9100 of the full sphere.");
  EXPECT_EQ(d.GetHeightField()->GetValue(), "2000");

  const auto take = [&] {
    wxCommandEvent click(wxEVT_BUTTON, CExportPanoDlg::ID_FULL_SIZE);
    click.SetEventObject(d.GetFullSizeButton());
    d.GetFullSizeButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(d.ConfirmHeight());  // as leaving the field or pressing Save does
  };
  const auto choose = [&](int type) {
    d.GetTypeChoice()->SetSelection(type);
    wxCommandEvent e(wxEVT_CHOICE, CExportPanoDlg::ID_TYPE);
    d.GetEventHandler()->ProcessEvent(e);
  };
  // Above the usual largest height: the full size is kept, not lowered to it.
  take();
  EXPECT_EQ(d.GetHeightField()->GetValue(), "23449");
  EXPECT_EQ(d.GetWidthField()->GetValue(), "46898");
  wxString path;
  int type = 0, unused = 0, w = 0, h = 0, q = 0, code = 0;
  d.SaveSettings(path, type, unused, w, h, q, code);
  EXPECT_EQ(w, 46898);
  EXPECT_EQ(h, 23449);
  EXPECT_EQ(d.GetSaveConf().SaveHeight, 23449);

  // A cube offers the face whose sphere is the full one.
  const int face = cube_face_size::faceOfSphere(23449);
  choose(1);
  EXPECT_EQ(d.GetFullSizeButton()->GetLabel(), wxString::Format("Full size: %d x %d", 6 * face, face));
  take();
  EXPECT_EQ(d.GetHeightField()->GetValue(), wxString::Format("%d", face));
  // Typed heights beyond the full size are still lowered.
  choose(0);
  d.GetHeightField()->SetValue("30000");
  EXPECT_TRUE(d.ConfirmHeight());
  EXPECT_EQ(d.GetHeightField()->GetValue(), "23449");

  // Nothing to offer: no button.
  d.OfferSizes(PanoramaSizes{});
  EXPECT_FALSE(d.GetFullSizeButton()->IsShown());
  EXPECT_FALSE(d.GetContentLabel()->IsShown());
}

// A panorama smaller than the last saved size is proposed at its full size, never enlarged;
// what the user did not choose stays out of the record, so a larger panorama later is
// proposed the size chosen before.
TEST(ExportDialog, ProposesAtMostTheFullSize) {
  g_lmqData.reset();
  PanoramaSizes small;
  small.fullWidth = 2622, small.fullHeight = 1311;
  const int smallFace = cube_face_size::faceOfSphere(1311);
  struct Case {
    const char* name;
    int type;            // the record's: 0 sphere, 1 cube
    const char* typed;   // typed over the proposal; null: the proposal taken
    const char* width;   // shown once the sizes are offered
    const char* height;
    int recordHeight;    // what the record keeps after Save
  } cases[] = {
      {"sphere taken", 0, nullptr, "2622", "1311", 2000},
      {"cube taken", 1, nullptr, nullptr, nullptr, 1200},
      {"sphere typed", 0, "1000", "2622", "1311", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavePanoConf conf;
    conf.PanoFn = "/tmp/out/pano.jpg";
    conf.Type = c.type;
    if (c.type == 1) conf.SaveHeight = 1200, conf.SaveWidth = 7200;
    CExportPanoDlg d(nullptr, conf);
    d.OfferSizes(small);
    const wxString width = c.width ? wxString(c.width) : wxString::Format("%d", 6 * smallFace);
    const wxString height = c.height ? wxString(c.height) : wxString::Format("%d", smallFace);
    EXPECT_EQ(width, d.GetWidthField()->GetValue());
    EXPECT_EQ(height, d.GetHeightField()->GetValue());
    if (c.typed) d.GetHeightField()->SetValue(c.typed);
    EXPECT_TRUE(d.ConfirmHeight());
    wxString path;
    int type = 0, unused = 0, w = 0, h = 0, q = 0, code = 0;
    d.SaveSettings(path, type, unused, w, h, q, code);
    const int saved = c.typed ? std::atoi(c.typed) : (c.type == 1 ? smallFace : 1311);
    EXPECT_EQ(saved, h);
    EXPECT_EQ(c.recordHeight, d.GetSaveConf().SaveHeight);
  }
  // A panorama larger than the record: the record's size, as before.
  SavePanoConf conf;
  CExportPanoDlg large(nullptr, conf);
  PanoramaSizes sizes;
  sizes.fullWidth = 8000, sizes.fullHeight = 4000;
  large.OfferSizes(sizes);
  EXPECT_EQ("4000", large.GetWidthField()->GetValue());
  EXPECT_EQ("2000", large.GetHeightField()->GetValue());
}

TEST(ExportDialog, ExtensionsOfTheRecord) {
  g_lmqData.reset();
  struct Case { const char* name; int code; bool label; };
  for (const Case& c : {Case{"/o/p.TIF", 3, false}, Case{"/o/p.psd", 0, true},
                        Case{"/o/p.png", 2, false}}) {
    SavePanoConf conf;
    conf.PanoFn = c.name;
    CExportPanoDlg d(nullptr, conf);
    EXPECT_EQ(d.GetFormatCode(), c.code) << c.name;
    EXPECT_EQ(d.GetQualityLabel()->IsShown(), c.label) << c.name;
    if (c.label) {
      EXPECT_EQ(d.GetQualityLabel()->GetLabel(), "Quality:90%");
    }
  }
}

TEST(ExportDialog, AnImportedStripKeepsItsSize) {
  const fs::path strip = gui_test::DataHome() / "strip.png";
  wxImage(600, 100).SaveFile(wxString::FromUTF8(strip.string()), wxBITMAP_TYPE_PNG);
  g_lmqData.reset(new LmqData());
  g_lmqData->currentPanorama = new PanoImage(wxString::FromUTF8(strip.string()), true);
  SavePanoConf conf;
  conf.PanoFn = "/o/p.jpg";
  CExportPanoDlg d(nullptr, conf);
  PanoramaSizes sizes;
  sizes.fullWidth = 8000, sizes.fullHeight = 4000;
  d.OfferSizes(sizes);
  EXPECT_FALSE(d.GetFullSizeButton()->IsShown()) << "an imported picture keeps its size";
  EXPECT_EQ(d.GetTypeChoice()->GetSelection(), 1);
  EXPECT_EQ(d.GetWidthField()->GetValue(), "600");
  EXPECT_EQ(d.GetHeightField()->GetValue(), "100");
  EXPECT_FALSE(d.GetHeightField()->IsEnabled());
  wxString path;
  int type = 0, unused = 0, w = 0, h = 0, q = 0, code = 0;
  d.SaveSettings(path, type, unused, w, h, q, code);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(d.GetSaveConf().PanoFn, "/o/p.jpg");
  g_lmqData.reset();
}

TEST(PreviewPage, ZoomLeftHalfAndConversion) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "preview", wxDefaultPosition, wxSize(900, 500));
  auto* page = new PreviewPanoPnl(frame);
  frame->Show();
  frame->Layout();
  gui_test::Pump();
  wxImageZoomEvent zoom(page->GetCanvas2D(), PreviewPanoPnl::ID_CANVAS, 0.355);
  page->GetEventHandler()->ProcessEvent(zoom);
  EXPECT_EQ(page->GetZoomSlider()->GetValue(), 35);

  const int rightBefore = page->GetRightHalf()->GetSize().GetWidth();
  wxCommandEvent toggle(wxEVT_BUTTON, PreviewPanoPnl::ID_LEFT_HALF);
  page->GetEventHandler()->ProcessEvent(toggle);
  EXPECT_FALSE(page->GetLeftHalf()->IsShown());
  EXPECT_GT(page->GetRightHalf()->GetSize().GetWidth(), rightBefore);
  page->GetEventHandler()->ProcessEvent(toggle);
  EXPECT_TRUE(page->GetLeftHalf()->IsShown());

  // No panorama, no conversion.
  wxCommandEvent convert(wxEVT_BUTTON, PreviewPanoPnl::ID_CONVERT);
  page->GetEventHandler()->ProcessEvent(convert);
  EXPECT_FALSE(page->GetProgressDialog());

  const fs::path file = gui_test::DataHome() / "sphere.png";
  wxImage(kGrid6 + "view00.png").Rescale(1200, 600).SaveFile(wxString::FromUTF8(file.string()));
  PanoImage pano(wxString::FromUTF8(file.string()), true);
  page->SetPanoImage(&pano);
  page->GetEventHandler()->ProcessEvent(convert);
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !page->IsConverting() && !page->GetProgressDialog(); }, 60s));
  EXPECT_EQ(pano.getKind(), PanoImage::KindCubeStrip);
  // Publishing sends the file, which is still the sphere.
  EXPECT_EQ(pano.getFileKind(), PanoImage::KindSpherical);
  gui_test::SaveScreenshot(frame, "preview-cube");
  page->ClearPanorama();
  EXPECT_EQ(page->GetPanoImage(), nullptr);
  gui_test::DestroyWindowAndWait(frame);
}

class ParameterSets : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(AppPaths::StitchParamDir());
    StitchParam param;
    param.positions.resize(2);
    param.HFOV = 50;
    param.VFOV = 180;
    for (const char* n : {"alpha", "beta"}) SaveParameterSet(param, AppPaths::StitchParamDir(), n);
  }
  fs::path Set(const char* name) { return AppPaths::StitchParamDir() / (std::string(name) + ".xml"); }
};

TEST_F(ParameterSets, StitchNeedsASelection) {
  StitchingParametersManageDlg d(nullptr, 2);
  wxCommandEvent stitch(wxEVT_BUTTON, StitchingParametersManageDlg::ID_STITCH);
  wxTEST_DIALOG(d.GetEventHandler()->ProcessEvent(stitch), wxExpectModal<wxMessageDialog>(wxOK));
  EXPECT_TRUE(d.GetSelectedName().empty());
  d.SelectByName("BETA");
  d.GetEventHandler()->ProcessEvent(stitch);
  EXPECT_EQ(d.GetSelectedName(), "beta");
}

TEST_F(ParameterSets, RenameRefusesTakenOrBadNamesAndUsesTheEditedRow) {
  StitchingParametersManageDlg d(nullptr, 1);
  ASSERT_EQ(d.GetList()->GetItemCount(), 2);
  const long alpha = d.GetList()->FindItem(-1, "alpha");
  const long beta = d.GetList()->FindItem(-1, "beta");
  d.SelectByName("beta");
  for (const char* name : {"beta", "alpha", "a/b", ".x"}) {
    wxTEST_DIALOG(EXPECT_FALSE(d.RenameRow(alpha, name)), wxExpectModal<wxMessageDialog>(wxOK));
  }
  EXPECT_TRUE(fs::exists(Set("alpha")));
  EXPECT_TRUE(fs::exists(Set("beta")));
  // The edited row is renamed, though another is selected.
  EXPECT_TRUE(d.RenameRow(alpha, "gamma"));
  EXPECT_TRUE(fs::exists(Set("gamma")));
  EXPECT_FALSE(fs::exists(Set("alpha")));
  EXPECT_TRUE(fs::exists(Set("beta")));
  (void)beta;
}

TEST_F(ParameterSets, DeletingTheLastLeavesNoSelection) {
  fs::remove(Set("alpha"));
  StitchingParametersManageDlg d(nullptr, 1);
  ASSERT_EQ(d.GetList()->GetItemCount(), 1);
  d.SelectByName("beta");
  wxTEST_DIALOG(EXPECT_TRUE(d.DeleteSelected()), wxExpectModal<wxMessageDialog>(wxOK));
  EXPECT_EQ(d.GetList()->GetItemCount(), 0);
  EXPECT_EQ(d.GetSelectedRow(), -1);
  EXPECT_FALSE(fs::exists(Set("beta")));
  EXPECT_FALSE(d.DeleteSelected());
}

}  // namespace

// The frame's close box while a save runs: Yes stops the save as its Cancel button does (the
// file saved before stays byte for byte, nothing half-written is left) and the frame goes;
// until then the status bar says that the save is being cancelled.
TEST_F(CreateFlow, TheCloseBoxDuringASaveCancelsItAndQuits) {
  FillProject(Grid6());
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(WaitForPreview(nullptr));
  const fs::path out = gui_test::DataHome() / "close-during-save";
  fs::remove_all(out);
  fs::create_directories(out);
  const fs::path earlier = out / "pano.jpg";
  WriteFileReplacing(earlier, "the earlier save", FileMode::Plain);

  // A save large enough to be still under way when the question is answered.
  wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_SAVE_PANO),
                Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                  return SaveDialogAs(d, 0, "5000", "pano.jpg", out);
                }),
                wxExpectModal<wxMessageDialog>(wxYES));
  wxProgressDialog* dialog = frame->GetProgressDialog();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(gui_test::PumpUntil([&] { return dialog->IsShownOnScreen(); }));

  // What the status bar tells from the close box on, and as the frame goes.
  gui_test::StatusTexts status(frame);
  wxString lastStatus;
  bool gone = false;
  CVelmoraFrame* closing = frame;
  closing->Bind(wxEVT_DESTROY, [&, closing](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == closing) {
      gone = true;
      lastStatus = closing->GetStatusBar()->GetStatusText(0);
    }
    e.Skip();
  });
  wxString asked;
  wxTEST_DIALOG(
      {
        ASSERT_TRUE(gui_test::ClickCloseBox(closing));
        gui_test::PumpUntil([&] { return !asked.empty(); }, 5s);
      },
      Answer<wxMessageDialog>([&](wxMessageDialog* box) {
        asked = box->GetMessage();
        // A user who takes a while to answer: the save must not put its file in place
        // meanwhile.
        const auto until = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < until &&
               ReadWholeFile(earlier) == "the earlier save")
          std::this_thread::sleep_for(50ms);
        return wxID_YES;
      }));
  ASSERT_EQ("A job is still running. Do you want to cancel it and exit?", asked);
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(gui_test::PumpUntil([&] { return gone; }, 60s));
  frame = nullptr;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
  std::printf("the frame went %.2f s after the answer\n", seconds);
  EXPECT_LE(seconds, 20.0) << "the save was not cancelled";

  EXPECT_TRUE(ReadWholeFile(earlier) == "the earlier save") << "the save replaced the file";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"pano.jpg"});
  // The job's stop and the frame's watch both end the text, in either order.
  EXPECT_EQ(status.shown(),
            (std::vector<wxString>{"Cancelling the save...", "The save was cancelled."}));
  EXPECT_EQ("The save was cancelled.", lastStatus);
  // The large size chosen here is no later test's starting value.
  fs::remove(AppPaths::ConfigFile());
}

// The close box while a cube save converts its sphere into the user's file: the conversion
// waits while the question is open. Yes keeps the earlier file byte for byte and quits; no
// lets the strip replace it and the program stays. Meanwhile the status bar names no file
// saved before.
TEST_F(CreateFlow, TheCloseBoxDuringACubeConversionHoldsItUntilTheAnswer) {
  FillProject(Grid6());
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(WaitForPreview(nullptr));
  const fs::path out = gui_test::DataHome() / "close-during-cube";
  fs::remove_all(out);
  fs::create_directories(out);
  const fs::path cube = out / "cube.jpg";
  const wxString saved = "Saved " + wxString::FromUTF8(cube.string());
  gui_test::DesktopRecorder desktop;
  wxString lastStatus;
  bool gone = false;
  CVelmoraFrame* closing = frame;
  closing->Bind(wxEVT_DESTROY, [&, closing](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == closing) {
      gone = true;
      lastStatus = closing->GetStatusBar()->GetStatusText(0);
    }
    e.Skip();
  });
  for (const int answer : {wxID_NO, wxID_YES}) {
    SCOPED_TRACE(answer == wxID_NO ? "No" : "Yes");
    WriteFileReplacing(cube, "the earlier cube", FileMode::Plain);
    wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_SAVE_PANO),
                  Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                    return SaveDialogAs(d, 1, "1500", "cube.jpg", out);
                  }),
                  wxExpectModal<wxMessageDialog>(wxYES));
    // The faces are being cut from the sphere.
    ASSERT_TRUE(gui_test::PumpUntil(
        [&] {
          return frame->GetProgressDialog() &&
                 frame->GetProgressDialog()->GetMessage().StartsWith("Saving Cubic progress");
        },
        240s));
    EXPECT_EQ("Saving Cubic progress ...", frame->GetStatusBar()->GetStatusText(0));
    wxString asked;
    bool keptWhileAsked = false;
    wxTEST_DIALOG(
        {
          ASSERT_TRUE(gui_test::ClickCloseBox(closing));
          gui_test::PumpUntil([&] { return !asked.empty(); }, 5s);
        },
        Answer<wxMessageDialog>([&](wxMessageDialog* box) {
          asked = box->GetMessage();
          // Longer than the rest of the conversion takes here, unheld.
          const auto until = std::chrono::steady_clock::now() + 4s;
          while (std::chrono::steady_clock::now() < until &&
                 ReadWholeFile(cube) == "the earlier cube")
            std::this_thread::sleep_for(50ms);
          keptWhileAsked = ReadWholeFile(cube) == "the earlier cube";
          return answer;
        }));
    ASSERT_EQ("A job is still running. Do you want to cancel it and exit?", asked);
    EXPECT_TRUE(keptWhileAsked) << "the strip replaced the file while the question was open";
    if (answer == wxID_NO) {
      ASSERT_TRUE(gui_test::PumpUntil(
          [&] { return frame->GetStatusBar()->GetStatusText(0) == saved; }, 120s));
      EXPECT_TRUE(frame->IsShown());
      EXPECT_EQ(wxImage(wxString::FromUTF8(cube.string())).GetSize(), wxSize(9000, 1500));
      EXPECT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 10s));
      continue;
    }
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gone; }, 60s));
    frame = nullptr;
    EXPECT_TRUE(ReadWholeFile(cube) == "the earlier cube") << "the conversion replaced the file";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"cube.jpg"});
    EXPECT_EQ("The save was cancelled.", lastStatus);
  }
  // The large size chosen here is no later test's starting value.
  fs::remove(AppPaths::ConfigFile());
}
