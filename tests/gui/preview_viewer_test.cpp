// The Panoramic Image page's 3D viewer in the real frame: what it puts on screen after Create
// and after Import, and that it follows drag, wheel and keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <wx/aui/auibook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "photos/OriginalImage.h"
#include "photos/PanoImage.h"
#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "stitch/LmqData.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/viewer/panoInteractiveCanvas.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kGrid6 = VELMORA_TEST_DATA "/photos/grid6/";

// Share of pixels that are not (nearly) black.
double LitShare(const wxImage& shot) {
  if (!shot.IsOk()) return 0;
  const unsigned char* p = shot.GetData();
  const long n = static_cast<long>(shot.GetWidth()) * shot.GetHeight();
  long lit = 0;
  for (long i = 0; i < n; ++i, p += 3)
    if (p[0] + p[1] + p[2] > 24) ++lit;
  return n ? static_cast<double>(lit) / n : 0;
}

// Share of pixels that differ between two shots of one size.
double ChangedShare(const wxImage& a, const wxImage& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return 1;
  const unsigned char *p = a.GetData(), *q = b.GetData();
  const long n = static_cast<long>(a.GetWidth()) * a.GetHeight();
  long changed = 0;
  for (long i = 0; i < n; ++i, p += 3, q += 3)
    if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++changed;
  return n ? static_cast<double>(changed) / n : 0;
}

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
  void SetUp() override { frame = gui_test::CreateMainFrame(); }
  void TearDown() override {
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }
  panoInteractiveCanvas* viewer() { return frame->GetPreviewPanel()->GetViewer(); }
  // The viewer's part of the frame's surface: a read of the canvas's own surface can give a
  // copy of an earlier frame.
  wxImage Shot() {
    gui_test::Pump(200ms);
    const wxImage all = gui_test::WindowPixels(frame);
    if (!all.IsOk()) return all;
    wxRect part = viewer()->GetScreenRect();
    part.Offset(-frame->GetScreenRect().GetPosition());
    return all.GetSubImage(part.Intersect(wxRect(all.GetSize())));
  }

  // Drag, wheel and an arrow key each move what is on screen.
  void ExpectItFollowsTheUser(const char* name) {
    const wxImage start = Shot();
    gui_test::SaveScreenshot(frame, wxString(name) + "-viewer");
    wxUIActionSimulator sim;
    const wxSize size = viewer()->GetClientSize();
    const wxPoint centre = viewer()->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
    sim.MouseMove(centre);
    gui_test::Pump(50ms);
    sim.MouseDown();
    for (int i = 1; i <= 10; ++i) {
      sim.MouseMove(centre + wxPoint(12 * i, 0));
      gui_test::Pump(30ms);
    }
    gui_test::Pump(300ms);
    sim.MouseUp();
    gui_test::Pump(500ms);
    const wxImage dragged = Shot();
    EXPECT_GT(ChangedShare(start, dragged), 0.2) << "a drag turns the view";
    gui_test::SaveScreenshot(frame, wxString(name) + "-viewer-dragged");

    const double fov = viewer()->GetView().fov;
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition(wxPoint(size.x / 2, size.y / 2));
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    wheel.SetEventObject(viewer());
    viewer()->GetEventHandler()->ProcessEvent(wheel);
    gui_test::Pump(300ms);
    EXPECT_NE(fov, viewer()->GetView().fov);
    const wxImage wheeled = Shot();
    EXPECT_GT(ChangedShare(dragged, wheeled), 0.02) << "the wheel zooms";

    viewer()->SetFocus();
    gui_test::Pump(50ms);
    sim.KeyDown(WXK_LEFT);
    gui_test::Pump(400ms);
    sim.KeyUp(WXK_LEFT);
    gui_test::Pump(300ms);
    EXPECT_GT(ChangedShare(wheeled, Shot()), 0.2) << "an arrow key turns the view";
  }

  CVelmoraFrame* frame = nullptr;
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
    ASSERT_TRUE(gui_test::PumpUntil([&] { return frame->GetNotebook()->GetSelection() == 2; }));
    EXPECT_GT(LitShare(Shot()), 0.9);
    if (size.y == 1998) ExpectItFollowsTheUser("import");
  }
}

}  // namespace
