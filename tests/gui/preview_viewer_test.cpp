// The Panoramic Image page's 3D viewer in the real frame: what it puts on screen after Create
// and after Import, and that it follows drag, wheel and keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "app/ImportPanoTask.h"
#include "photos/OriginalImage.h"
#include "shell/AppPaths.h"
#include "shell/SafeFileWrite.h"
#include "shell/UiNotifier.h"
#include "photos/PanoImage.h"
#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "stitch/LmqData.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "tests/gui/viewer_pixels.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/viewer/panoInteractiveCanvas.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kGrid6 = VELMORA_TEST_DATA "/photos/grid6/";

using viewer_pixels::ChangedShare;
using viewer_pixels::LitShare;

// A panorama of coloured blocks, so that every view direction has something to show.
wxImage Blocks(int width, int height) {
  wxImage img(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      img.SetRGB(x, y, 40 + 17 * (x * 12 / width), 60 + 30 * (y * 6 / height), 90 + (x / 7 + y / 5) % 120);
  return img;
}

class PreviewViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = gui_test::CreateMainFrame();
    // A field of view typed wrongly leaves the points apart, and the user is told in a box
    // that would wait for a click.
    UiNotifier::SetSink([this](const std::string& m) { notices.push_back(m); });
  }
  void TearDown() override {
    UiNotifier::SetSink({});
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }
  panoInteractiveCanvas* viewer() { return frame->GetPreviewPanel()->GetViewer(); }
  wxImage Shot() { return viewer_pixels::Shot(frame, viewer()); }

  // Drag, wheel and an arrow key each move what is on screen.
  void ExpectItFollowsTheUser(const char* name) {
    const wxImage start = Shot();
    gui_test::SaveScreenshot(frame, wxString(name) + "-viewer");
    viewer_pixels::DragAcross(viewer());
    const wxImage dragged = Shot();
    EXPECT_GT(ChangedShare(start, dragged), 0.2) << "a drag turns the view";
    gui_test::SaveScreenshot(frame, wxString(name) + "-viewer-dragged");

    const wxSize size = viewer()->GetClientSize();
    const double fov = viewer()->GetView().fov;
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition(wxPoint(size.x / 2, size.y / 2));
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    wheel.SetEventObject(viewer());
    // Three notches, as a hand turns it: one zooms by 5 %, which over the imported blocks moves
    // only their edges, about 2 % of the picture, and less where a drag under load ends.
    for (int notch = 0; notch < 3; ++notch) viewer()->GetEventHandler()->ProcessEvent(wheel);
    gui_test::Pump(300ms);
    EXPECT_GT(fov, viewer()->GetView().fov);
    const wxImage wheeled = Shot();
    EXPECT_GT(ChangedShare(dragged, wheeled), 0.02) << "the wheel zooms";

    viewer()->SetFocus();
    gui_test::Pump(50ms);
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_LEFT);
    gui_test::Pump(400ms);
    sim.KeyUp(WXK_LEFT);
    gui_test::Pump(300ms);
    EXPECT_GT(ChangedShare(wheeled, Shot()), 0.2) << "an arrow key turns the view";
  }

  CVelmoraFrame* frame = nullptr;
  std::vector<std::string> notices;
};

TEST_F(PreviewViewer, ShowsTheStitchedPanoramaAndFollowsTheUser) {
  // At this field of view the optimiser's width comes out odd; the viewer must draw it anyway.
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(kGrid6 + "view0" + std::to_string(i) + ".png");
  frame_test::FillProject(files, 66.7);
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); }, 240s));
  ASSERT_EQ(2, frame->GetNotebook()->GetSelection());
  // The photos cover a small part of the sphere, straight ahead at the start.
  const wxImage shown = Shot();
  EXPECT_GT(LitShare(shown), 0.3) << "the page shows the panorama as soon as it is shown";
  ExpectItFollowsTheUser("create");
}

TEST_F(PreviewViewer, ShowsAnImportedSphereOfEveryNearlyHalfHeight) {
  // Spheres written with a row or two short are still spheres; a true 2:1 one too.
  for (const wxSize size : {wxSize(4000, 1998), wxSize(2000, 1000)}) {
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
    const fs::path file = gui_test::DataHome() / "imported.jpg";
    ASSERT_TRUE(Blocks(size.x, size.y).SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_JPEG));
    gui_test::FileDialogAnswers answers({wxArrayString(1, wxString::FromUTF8(file.string()))});
    ASSERT_TRUE(gui_test::SendMenuCommand(frame, ID_IMPORT_PANO));
    // The first size's panorama is on the page already: this one is there once its size is.
    ASSERT_TRUE(gui_test::PumpUntil([&] {
      return !frame->GetProgressDialog() && frame->GetNotebook()->GetSelection() == 2 && g_lmqData &&
             g_lmqData->currentPanorama && g_lmqData->currentPanorama->getHeight() == size.y;
    }));
    EXPECT_GT(LitShare(Shot()), 0.9);
    if (size.y == 1998) ExpectItFollowsTheUser("import");
  }
}

// A large panorama is read on the loading worker as finely as the page shows it, with its
// progress in the dialog; Cancel stops the read and keeps the project as it was.
TEST_F(PreviewViewer, AnImportShowsProgressCanBeCancelledAndReadsOnlyAsFinelyAsShown) {
  const fs::path file = gui_test::DataHome() / "large.jpg";
  ASSERT_TRUE(Blocks(10000, 5000).SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_JPEG));
  const auto import = [&] {
    gui_test::FileDialogAnswers answers({wxArrayString(1, wxString::FromUTF8(file.string()))});
    ASSERT_TRUE(gui_test::SendMenuCommand(frame, ID_IMPORT_PANO));
  };
  ImportPanoTask::s_delayMsPerPercent = 40;
  ASSERT_NO_FATAL_FAILURE(import());
  ASSERT_TRUE(gui_test::PumpUntil([&] { return frame->GetProgressDialog() && frame->GetProgressDialog()->GetValue() >= 5; }));
  gui_test::SaveScreenshot(frame, "import-progress");
  wxWindow* cancel = frame->GetProgressDialog()->FindWindow(wxID_CANCEL);
  ASSERT_TRUE(cancel);
  wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
  click.SetEventObject(cancel);
  cancel->GetEventHandler()->ProcessEvent(click);
  ASSERT_TRUE(gui_test::PumpUntil([&] {
    return !frame->GetProgressDialog() && frame->GetStatusBar()->GetStatusText(0) == _("The import was cancelled.");
  }));
  EXPECT_FALSE(g_lmqData && g_lmqData->currentPanorama) << "a cancelled import leaves the project";
  EXPECT_NE(2, frame->GetNotebook()->GetSelection());
  // The folder the dialog went to is a setting: it is on disk while the program still runs, so
  // a kill now would keep it.
  const std::string folder = "<PanosDir>" + gui_test::DataHome().string();
  EXPECT_TRUE(gui_test::PumpUntil([&] { return ReadWholeFile(AppPaths::ConfigFile()).find(folder) != std::string::npos; }))
      << ReadWholeFile(AppPaths::ConfigFile());

  ImportPanoTask::s_delayMsPerPercent = 0;
  ASSERT_NO_FATAL_FAILURE(import());
  ASSERT_TRUE(gui_test::PumpUntil([&] {
    return g_lmqData && g_lmqData->currentPanorama && !frame->GetProgressDialog() &&
           frame->GetNotebook()->GetSelection() == 2;
  }));
  PanoImage* pano = g_lmqData->currentPanorama;
  EXPECT_EQ(10000, pano->getWidth());  // the file's size, as the save dialog offers it
  EXPECT_EQ(5000, pano->getHeight());
  EXPECT_EQ(PanoImage::KindSpherical, pano->getKind());
  const std::shared_ptr<wxImage> shown = pano->getImage();
  ASSERT_TRUE(shown && shown->IsOk());
  EXPECT_LT(shown->GetWidth(), 10000);
  EXPECT_GE(shown->GetWidth(), 8192);
  EXPECT_EQ(shown->GetWidth(), 2 * shown->GetHeight());
  EXPECT_GT(LitShare(Shot()), 0.9);
  const std::shared_ptr<wxImage> whole = pano->getFullImage();
  ASSERT_TRUE(whole && whole->IsOk());
  EXPECT_EQ(wxSize(10000, 5000), whole->GetSize());
}

// The viewer kept the direction and zoom of the panorama before: a second panorama of the run
// often opened on black, looking where the new one has nothing.
TEST_F(PreviewViewer, ASecondPanoramaOpensAsAfterAFreshStart) {
  const ViewAngles fresh = viewer()->GetView();
  PanoImage* before = nullptr;
  for (int set = 0; set < 2; ++set) {
    SCOPED_TRACE(set == 0 ? "first set" : "second set");
    std::vector<std::string> files;
    for (int i = 3 * set; i < 3 * set + 3; ++i) files.push_back(kGrid6 + "view0" + std::to_string(i) + ".png");
    frame_test::FillProject(files);
    frame->EnableCommand(ID_CREATE_PANORAMA, true);
    ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_CREATE_PANORAMA));
    ASSERT_TRUE(gui_test::PumpUntil(
        [&] {
          return g_lmqData->currentPanorama && g_lmqData->currentPanorama != before &&
                 !frame->GetProgressDialog();
        },
        240s));
    before = g_lmqData->currentPanorama;
    EXPECT_EQ(fresh.yaw, viewer()->GetView().yaw);
    EXPECT_EQ(fresh.pitch, viewer()->GetView().pitch);
    EXPECT_EQ(fresh.fov, viewer()->GetView().fov);
    // The photos cover a small part of the sphere, straight ahead at the start.
    EXPECT_TRUE(gui_test::PumpUntil([&] { return LitShare(Shot()) > 0.3; }, 30s))
        << "the new panorama is on screen";
    gui_test::SaveScreenshot(frame, wxString::Format("second-panorama-%d", set));
    // Where a user may leave it: turned round, looking down, zoomed out, still coasting.
    viewer()->SetView({200, 60, 120});
    viewer_pixels::DragAcross(viewer());
  }
}

}  // namespace
