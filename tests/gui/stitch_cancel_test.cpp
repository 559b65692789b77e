// Cancel in the stitch progress dialog of the real frame: the job stops, the panorama shown
// before stays, and the run folder keeps nothing of the cancelled job.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "app/AppPaths.h"
#include "app/OriginalImage.h"
#include "app/PanoImage.h"
#include "app/main/CVelmoraFrame.h"
#include "app/main/FrameIds.h"
#include "stitch/LmqData.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/PreviewPanoPnl.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Eight photos of 2400 x 1800 made from the grid views (two of them mirrored), loaded with
// the grid's lens.
void FillProjectWithLargePhotos() {
  // The photos stay on disk under the data home, so a second call loads the files it finds there
  // and skips the slow scaling and saving.
  const fs::path dir = gui_test::DataHome() / "large-photos";
  fs::create_directories(dir);
  // A fresh project replaces the old one, so no earlier photos or panorama remain in it.
  g_lmqData.reset(new LmqData());
  for (int i = 0; i < 8; ++i) {
    const fs::path path = dir / ("large" + std::to_string(i) + ".jpg");
    if (!fs::exists(path)) {
      // Views 0 to 5 are used once; for i = 7 the remainder is 1, so large7.jpg is view01 again,
      // mirrored below to differ from large1.jpg.
      wxImage view(wxString::Format(VELMORA_TEST_DATA "/photos/grid6/view%02d.png", i % 6));
      ASSERT_TRUE(view.IsOk());
      view.Rescale(2400, 1800, wxIMAGE_QUALITY_BILINEAR);
      if (i >= 6) view = view.Mirror();
      ASSERT_TRUE(view.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_JPEG));
    }
    auto* photo = new OriginalImage;
    photo->setFileName(wxString::FromUTF8(path.string()));
    ASSERT_TRUE(photo->loadFromFile());
    g_lmqData->AddImage(photo);
  }
  OriginalImage* first = g_lmqData->GetFirstImage();
  // The crop covers the whole picture. All eight photos have the same size, so the first one's
  // width and height fit the rest.
  LensSettings lens;
  lens.hfov = 43.6;
  lens.cropBlock.imageWidth = lens.cropBlock.cropWidth = first->getWidth();
  lens.cropBlock.imageHeight = lens.cropBlock.cropHeight = first->getHeight();
  g_lmqData->ApplyLensSettingsToAll(lens);
}

// Maps each regular file's path relative to dir to its last write time, so two listings can be
// compared by name. The walk takes an error code: a folder that cannot be opened gives an empty
// map instead of an exception.
std::map<std::string, fs::file_time_type> listing(const fs::path& dir) {
  std::map<std::string, fs::file_time_type> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), dir).string()] = it->last_write_time();
  return out;
}

wxString StatusText(CVelmoraFrame* frame) {
  return frame->GetStatusBar() ? frame->GetStatusBar()->GetStatusText(0) : wxString();
}

TEST(StitchCancel, CancelStopsTheStitchAndKeepsThePanoramaShown) {
  CVelmoraFrame* frame = gui_test::CreateMainFrame();
  FillProjectWithLargePhotos();
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_CREATE_PANORAMA));
  // Both conditions are needed: the panorama must exist and the progress dialog must be gone, or
  // the first job would still be running when the cancel rounds start.
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); }, 240s));
  // The pointer shows later whether the panorama was replaced, the width whether it was changed in
  // place.
  PanoImage* shown = g_lmqData->currentPanorama;
  const int shownWidth = shown->getWidth();
  gui_test::Pump(300ms);
  const fs::path runDir = AppPaths::TempDir();
  // Taken once, after the first stitch has settled. Every round is compared with this same
  // listing, so a file left by one cancelled job also fails the later rounds.
  const auto before = listing(runDir);

  struct Case {
    const char* how;
    std::chrono::milliseconds after;  // from the start of the stitch
  } cases[] = {{"the Cancel button", 300ms}, {"the close box", 900ms}, {"the Cancel button", 1200ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " after " + std::to_string(c.after.count()) + " ms");
    // Without this, the message left by the previous round would satisfy the wait below at once.
    frame->SetStatusText(wxEmptyString, 0);
    ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_CREATE_PANORAMA));
    wxProgressDialog* dialog = frame->GetProgressDialog();
    ASSERT_TRUE(dialog);
    gui_test::Pump(c.after);
    // The same dialog must still be open. A stitch that finished early would otherwise leave
    // nothing to cancel.
    ASSERT_EQ(dialog, frame->GetProgressDialog()) << "the stitch ended before the cancel";
    const auto cancelled = Clock::now();
    // Comparing with a std::string compares the text; two plain char pointers would compare
    // addresses.
    if (c.how == std::string("the close box")) {
      dialog->Close();
    } else {
      auto* cancel = wxDynamicCast(wxWindow::FindWindowById(wxID_CANCEL, dialog), wxButton);
      ASSERT_TRUE(cancel);
      ASSERT_TRUE(gui_test::Click(cancel));
    }
    // The job tells the frame that it ended; the frame says so in the status bar.
    ASSERT_TRUE(gui_test::PumpUntil(
        [&] { return StatusText(frame) == "The stitch was cancelled."; }, 20s));
    // The wait allows 20 s but the limit is 2 s, so a job that ends after 5 s still gets its time
    // printed and fails only this expectation.
    const double seconds = std::chrono::duration<double>(Clock::now() - cancelled).count();
    EXPECT_LE(seconds, 2.0);
    std::printf("cancelled with %s after %lld ms: the job ended %.2f s later\n", c.how,
                static_cast<long long>(c.after.count()), seconds);
    EXPECT_FALSE(frame->GetProgressDialog());
    gui_test::Pump(500ms);  // a result would have come by now

    EXPECT_EQ(shown, g_lmqData->currentPanorama);
    EXPECT_EQ(shownWidth, g_lmqData->currentPanorama->getWidth());
    // Page 2 is the one a finished stitch selects; a cancel must leave the user there, with saving
    // still possible.
    EXPECT_EQ(2, frame->GetNotebook()->GetSelection());
    EXPECT_TRUE(frame->GetToolBar()->GetToolEnabled(ID_SAVE_PANO));
    const auto after = listing(runDir);
    // A new name or a changed write time fails. Files that have gone since the first listing are
    // not looked at.
    for (const auto& [name, stamp] : after) {
      const auto was = before.find(name);
      EXPECT_TRUE(was != before.end() && was->second == stamp)
          << name << " was written by the cancelled job";
    }
  }
  gui_test::SaveScreenshot(frame, "stitch-cancelled");
  gui_test::DestroyWindowAndWait(frame);
}

}  // namespace
