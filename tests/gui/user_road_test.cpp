// The whole road through the real frame for a few photo sets, each in a fresh frame: Create,
// the preview's 3D viewer, Save as a sphere at the size the dialog proposes, Save as a cube
// strip, and Publish as an HTML5 tour.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "photos/OriginalImage.h"
#include "photos/PanoImage.h"
#include "platform/process.h"
#include "shell/SafeFileWrite.h"
#include "shell/UiNotifier.h"
#include "publish/CPublishThread.h"
#include "stitch/LmqData.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "tests/gui/viewer_pixels.h"
#include "photos/PanoramaMetadata.h"
#include "ui/CExportPanoDlg.h"
#include "ui/CPublishDlg.h"
#include "ui/LensSettingPnl.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/StitchImagePanel.h"
#include "ui/viewer/panoInteractiveCanvas.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using frame_test::Answer;

const std::string kPhotos = VELMORA_TEST_DATA "/photos/";

std::vector<std::string> Grid6() {
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(kPhotos + "grid6/view0" + std::to_string(i) + ".png");
  return files;
}

struct Case {
  const char* name;
  std::vector<std::string> files;
  const char* typedHFov;  // typed into the Source Images page with Enter; none: 66.7 as loaded
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Sets the dialog to the type and answers it with the size it proposes for it; shown gets it.
int SaveAtProposedSize(CExportPanoDlg* d, int type, const std::string& name,
                       const fs::path& folder, wxSize& shown) {
  if (d->GetTypeChoice()->GetSelection() != type) {
    d->GetTypeChoice()->SetSelection(type);
    wxCommandEvent choice(wxEVT_CHOICE, CExportPanoDlg::ID_TYPE);
    choice.SetInt(type);
    d->GetEventHandler()->ProcessEvent(choice);
  }
  long width = 0, height = 0;
  EXPECT_TRUE(d->GetWidthField()->GetValue().ToLong(&width)) << d->GetWidthField()->GetValue();
  EXPECT_TRUE(d->GetHeightField()->GetValue().ToLong(&height)) << d->GetHeightField()->GetValue();
  shown = wxSize(static_cast<int>(width), static_cast<int>(height));
  d->GetFileNameField()->SetValue(wxString::FromUTF8(name));
  d->GetFolderPicker()->SetPath(wxString::FromUTF8(folder.string()));
  return wxID_OK;
}

class PhotoSet : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    frame = gui_test::CreateMainFrame();
    // The sets loaded at 66.7 degrees are not all shot at that field of view: the points are
    // left apart, and the user is told in a box that would wait for a click.
    UiNotifier::SetSink([this](const std::string& m) { notices.push_back(m); });
  }
  void TearDown() override {
    UiNotifier::SetSink({});
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }
  wxToolBar* tools() { return frame->GetToolBar(); }
  panoInteractiveCanvas* viewer() { return frame->GetPreviewPanel()->GetViewer(); }
  std::vector<std::string> notices;
  bool JobDone() {
    return gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 30s);
  }

  // Saves through the dialog at its proposed size; gives the file read back and the size shown.
  wxImage Save(int type, const std::string& name, const fs::path& folder, wxSize& shown) {
    gui_test::DesktopRecorder desktop;
    wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_SAVE_PANO),
                  Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                    return SaveAtProposedSize(d, type, name, folder, shown);
                  }));
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 180s)) << name;
    EXPECT_TRUE(JobDone());
    return wxImage(wxString::FromUTF8((folder / name).string()));
  }

  CVelmoraFrame* frame = nullptr;
};

TEST_P(PhotoSet, CreatesViewsSavesAndPublishes) {
  const Case& c = GetParam();
  const auto started = std::chrono::steady_clock::now();
  if (!c.typedHFov) {
    frame_test::FillProject(c.files, 66.7);
  } else {
    frame_test::LoadAsUser(frame, c.files);
    if (HasFatalFailure()) return;
    gui_test::Pump();
    ASSERT_EQ(c.files.size(), g_lmqData->ImageCount());
    wxTextCtrl* field = frame->GetStitchImagePanel()->GetLensSettingPnl()->GetHFovField();
    field->SetFocus();
    gui_test::Pump();
    ASSERT_TRUE(gui_test::Click(field));
    field->SelectAll();
    wxUIActionSimulator keys;
    keys.Text(c.typedHFov);
    gui_test::Pump();
    // The typed keys come through the X server, as fast as a busy machine lets them.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return field->GetValue() == c.typedHFov; }, 10s))
        << field->GetValue();
    keys.Char(WXK_RETURN);
    const auto applied = [&] {
      for (const auto& entry : g_lmqData->Images())
        if (std::abs(std::stod(c.typedHFov) - entry.second->getHFOV()) > 1e-9) return false;
      return true;
    };
    gui_test::PumpUntil(applied, 10s);
    ASSERT_EQ(c.typedHFov, field->GetValue());
    for (const auto& entry : g_lmqData->Images())
      EXPECT_NEAR(std::stod(c.typedHFov), entry.second->getHFOV(), 1e-9) << entry.first;
  }

  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); }, 240s));
  ASSERT_EQ(2, frame->GetNotebook()->GetSelection());

  // The viewer draws the panorama, and a drag turns it.
  const wxImage shown = viewer_pixels::Shot(frame, viewer());
  const double lit = viewer_pixels::LitShare(shown);
  EXPECT_GT(lit, 0.3) << "the viewer shows the panorama";
  viewer_pixels::DragAcross(viewer());
  const wxImage dragged = viewer_pixels::Shot(frame, viewer());
  const double changed = viewer_pixels::ChangedShare(shown, dragged);
  EXPECT_GT(changed, 0.2) << "a drag turns the view";
  gui_test::SaveScreenshot(frame, wxString("road-") + c.name + "-viewer-dragged");

  const fs::path out = gui_test::DataHome() / "road" / c.name;
  fs::remove_all(out);
  fs::create_directories(out);

  wxSize proposed;
  const wxImage sphere = Save(0, "sphere.jpg", out, proposed);
  ASSERT_TRUE(sphere.IsOk());
  // A partial set is cut to its photos by default; its tags give the sphere it stands for.
  const std::optional<SpherePlacement> placed =
      ReadSpherePlacement((out / "sphere.jpg").string(), sphere.GetWidth(), sphere.GetHeight());
  ASSERT_TRUE(placed);
  EXPECT_EQ(proposed, wxSize(placed->fullWidth, placed->fullHeight));
  EXPECT_EQ(placed->fullWidth, 2 * placed->fullHeight);

  const wxImage cube = Save(1, "cube.jpg", out, proposed);
  ASSERT_TRUE(cube.IsOk());
  EXPECT_EQ(proposed, cube.GetSize());
  EXPECT_EQ(cube.GetWidth(), 6 * cube.GetHeight());

  const fs::path tours = out / "tours";
  {
    gui_test::DesktopRecorder desktop;
    wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_PUBLISH),
                  Answer<CPublishDlg>([&](CPublishDlg* d) {
                    d->flashCheck->SetValue(false);
                    d->html5Check->SetValue(true);
                    d->nameText->SetValue(c.name);
                    d->dirText->SetValue(wxString::FromUTF8(tours.string()));
                    return wxID_OK;
                  }));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 120s));
  }
  EXPECT_TRUE(JobDone());
  EXPECT_TRUE(gui_test::PumpUntil([&] { return CPublishThread::LiveCount() == 0; }));
  const fs::path html5 = tours / c.name / "Html5";
  EXPECT_TRUE(fs::is_regular_file(html5 / (std::string(c.name) + ".html")));
  for (int i = 0; i < 6; ++i) {
    const fs::path face = html5 / "VTscene" / c.name / "Ipad" /
                          (std::string(c.name) + "_" + std::to_string(i) + ".jpg");
    EXPECT_TRUE(wxImage(wxString::FromUTF8(face.string())).IsOk()) << face;
  }
  // The page opens from disk in the browser with no console error and shows the panorama.
  const fs::path browserTests = fs::path(VELMORA_SOURCE_DIR) / "tests/browser";
  if (fs::exists("/usr/bin/node") && fs::exists(browserTests / "node_modules/playwright-core")) {
    platform::ProcessOptions opened;
    opened.stdoutFile = out / "browser.log";
    const int rc = platform::runProcess(
        {"/usr/bin/node", (browserTests / "open_tour.js").string(),
         (html5 / (std::string(c.name) + ".html")).string(),
         (gui_test::ShotsDir() / ("road-" + std::string(c.name) + "-tour.png")).string()},
        opened);
    EXPECT_EQ(rc, 0) << ReadWholeFile(opened.stdoutFile);
  } else {
    std::printf("%s: no node with playwright-core here; the tour was not opened in a browser\n",
                c.name);
  }
  std::printf("%s: viewer lit %.2f, changed by the drag %.2f; sphere %d x %d, cube %d x %d; %.1f s\n",
              c.name, lit, changed, sphere.GetWidth(), sphere.GetHeight(), cube.GetWidth(),
              cube.GetHeight(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

INSTANTIATE_TEST_SUITE_P(
    UserRoad, PhotoSet,
    ::testing::Values(Case{"grid6", Grid6(), nullptr}, Case{"grid6_typed", Grid6(), "43.6"},
                      Case{"leuven",
                           {kPhotos + "pairs/leuvenA.jpg", kPhotos + "pairs/leuvenB.jpg"},
                           nullptr}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
