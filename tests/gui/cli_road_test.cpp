// The command line and the window make the same panorama: each photo set loaded, its lens
// question answered and its field of view typed as a user does, Create Panorama, then Save
// Panoramic Image with the dialog's proposals; velmora-stitch on the same photos must place
// them at the same poses and write the same pixels.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <json/json.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "app/CVelmoraFrame.h"
#include "cli/StitchReport.h"
#include "app/FrameIds.h"
#include "panodata/Panorama.h"
#include "photos/OriginalImage.h"
#include "platform/process.h"
#include "platform/process_memory.h"
#include "shell/SafeFileWrite.h"
#include "shell/UiNotifier.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/steps/StitchDocument.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/CExportPanoDlg.h"
#include "ui/LensSettingPnl.h"
#include "ui/StitchImagePanel.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using frame_test::Answer;

const std::string kPhotos = VELMORA_TEST_DATA "/photos/";

struct Case {
  const char* name;
  std::vector<std::string> files;
  const char* typedHFov;  // typed into the lens panel; none: the lens question's angle
  bool bytesNames = false;  // the photos copied under names that are not UTF-8
};

// Copies of the photos whose names hold a Latin-1 byte, which is no UTF-8.
std::vector<std::string> CopiesNamedInBytes(const std::vector<std::string>& files, const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> copies;
  for (const std::string& file : files) {
    copies.push_back((folder / ("vue\xe9 " + fs::path(file).filename().string())).string());
    fs::copy_file(file, copies.back());
  }
  return copies;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Keeps this thread, and the threads and processes it starts, on one processor while it
// lives. The engine's threaded steps do not yet give bit-identical results from one schedule to
// the next; on one processor both roads are deterministic, so a difference is the roads'.
class OneProcessor {
 public:
  OneProcessor() {
    sched_getaffinity(0, sizeof(before_), &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    sched_setaffinity(0, sizeof(one), &one);
  }
  ~OneProcessor() { sched_setaffinity(0, sizeof(before_), &before_); }

 private:
  cpu_set_t before_;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

class CliRoad : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    frame = gui_test::CreateMainFrame();
    UiNotifier::SetSink([](const std::string&) {});
  }
  void TearDown() override {
    UiNotifier::SetSink({});
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }
  wxToolBar* tools() { return frame->GetToolBar(); }
  CVelmoraFrame* frame = nullptr;
};

TEST_P(CliRoad, MakesTheWindowsPanorama) {
  Case c = GetParam();
  if (c.bytesNames) c.files = CopiesNamedInBytes(c.files, gui_test::DataHome() / "cli-road-photos" / c.name);
  frame_test::LoadAsUser(frame, c.files);
  if (HasFatalFailure()) return;
  // The matching draws from a generator seeded with the time; both roads get one seed.
  const std::uint32_t seed = 20261217;
  g_lmqData->matchSeed = seed;
  const OneProcessor pinned;
  gui_test::Pump();
  ASSERT_EQ(c.files.size(), g_lmqData->ImageCount());
  if (c.typedHFov) {
    wxTextCtrl* field = frame->GetStitchImagePanel()->GetLensSettingPnl()->GetHFovField();
    field->SetValue(c.typedHFov);
    field->MarkDirty();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(enter);
    for (const auto& entry : g_lmqData->Images())
      ASSERT_NEAR(std::stod(c.typedHFov), entry.second->getHFOV(), 1e-12) << entry.first;
  }

  const long memoryBefore = platform::residentKb();
  const auto createStarted = std::chrono::steady_clock::now();
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); }, 240s));
  const double createSeconds = Seconds(std::chrono::steady_clock::now() - createStarted);
  ASSERT_NE(frame->GetPreviewPano(), nullptr);

  const fs::path out = gui_test::DataHome() / "cli-road" / c.name;
  fs::remove_all(out);
  fs::create_directories(out);
  const fs::path windowFile = out / "window.jpg";
  const auto saveStarted = std::chrono::steady_clock::now();
  {
    gui_test::DesktopRecorder desktop;
    wxTEST_DIALOG(gui_test::SendToolCommand(tools(), ID_SAVE_PANO),
                  Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
                    // Only where the file goes; every other choice as the dialog proposes.
                    d->GetFileNameField()->SetValue(windowFile.filename().string());
                    d->GetFolderPicker()->SetPath(wxString::FromUTF8(out.string()));
                    return wxID_OK;
                  }));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 240s));
  }
  const double saveSeconds = Seconds(std::chrono::steady_clock::now() - saveStarted);
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }, 30s));
  const long windowRise = platform::peakResidentKb() - memoryBefore;

  const fs::path cliFile = out / "cli.jpg";
  const fs::path report = out / "cli.json";
  std::vector<std::string> argv = {VELMORA_STITCH, "--seed", std::to_string(seed), "--lens", "normal"};
  if (c.typedHFov) argv.insert(argv.end(), {"--hfov", c.typedHFov});
  argv.insert(argv.end(), {"--report", report.string(), "-o", cliFile.string()});
  argv.insert(argv.end(), c.files.begin(), c.files.end());
  platform::ProcessOptions options;
  options.stderrFile = out / "cli.log";
  ASSERT_EQ(0, platform::runProcess(argv, options)) << ReadWholeFile(options.stderrFile);

  Json::Value json;
  {
    std::ifstream in(report);
    Json::CharReaderBuilder builder;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, in, &json, &errors)) << errors;
  }

  // The same photos at the same poses.
  StitchDocument* document = frame->GetPreviewPano()->GetPanorama();
  ASSERT_TRUE(document && document->Available());
  const ZerivBase::Panorama& pano = *document->GetPanorama();
  const ZerivBase::UIntSet placed = pano.getActiveImageSet();
  ASSERT_EQ(placed.size(), json["poses"].size());
  unsigned k = 0;
  double largest = 0;
  for (unsigned i : placed) {
    for (const char* angle : {"yaw", "pitch", "roll"}) {
      const double mine = std::string(angle) == "yaw"     ? pano.imageAt(i).getYaw()
                          : std::string(angle) == "pitch" ? pano.imageAt(i).getPitch()
                                                          : pano.imageAt(i).getRoll();
      largest = std::max(largest, std::fabs(mine - json["poses"][k][angle].asDouble()));
    }
    const Json::Value& pose = json["poses"][k++];
    EXPECT_EQ(fs::absolute(c.files[i]).lexically_normal().string(), ReportName(pose["file"].asString()));
    const auto& image = pano.imageAt(i);
    EXPECT_NEAR(image.getYaw(), pose["yaw"].asDouble(), 1e-6) << c.files[i];
    EXPECT_NEAR(image.getPitch(), pose["pitch"].asDouble(), 1e-6) << c.files[i];
    EXPECT_NEAR(image.getRoll(), pose["roll"].asDouble(), 1e-6) << c.files[i];
  }

  // The same pixels.
  const wxImage window(wxString::FromUTF8(windowFile.string()));
  const wxImage cli(wxString::FromUTF8(cliFile.string()));
  ASSERT_TRUE(window.IsOk());
  ASSERT_TRUE(cli.IsOk());
  ASSERT_EQ(window.GetSize(), cli.GetSize());
  const std::size_t bytes = 3u * window.GetWidth() * window.GetHeight();
  std::size_t differing = 0;
  for (std::size_t b = 0; b < bytes; ++b) differing += window.GetData()[b] != cli.GetData()[b];
  EXPECT_EQ(0u, differing) << "of " << bytes << " bytes; poses apart by " << largest << " degrees at most";

  // The jobs' time on both roads, for bench/cli_vs_window.sh; loading is left out of both.
  double cliJobs = 0;
  for (const Json::Value& step : json["steps"]) {
    const std::string name = step["name"].asString();
    if (name != "check input" && name != "load photos" && name != "decide lens")
      cliJobs += step["seconds"].asDouble();
  }
  // Memory: how far the peak rose above what the process held when the jobs began.
  const long cliRise = json["memory_kb"]["peak"].asInt64() - json["memory_kb"]["before_jobs"].asInt64();
  std::printf("%s: window jobs %.2f s (create %.2f, save %.2f), command line jobs %.2f s, "
              "ratio %.3f; memory rise %ld KiB / %ld KiB; %d x %d\n",
              c.name, createSeconds + saveSeconds, createSeconds, saveSeconds, cliJobs,
              cliJobs / (createSeconds + saveSeconds), windowRise, cliRise, window.GetWidth(),
              window.GetHeight());
  if (const char* times = std::getenv("VELMORA_ROAD_TIMES"))
    std::ofstream(times, std::ios::app) << c.name << " " << createSeconds + saveSeconds << " "
                                        << cliJobs << " " << windowRise << " " << cliRise << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Sets, CliRoad,
    ::testing::Values(
        Case{"grid6", {kPhotos + "grid6/view00.png", kPhotos + "grid6/view01.png",
                       kPhotos + "grid6/view02.png", kPhotos + "grid6/view03.png",
                       kPhotos + "grid6/view04.png", kPhotos + "grid6/view05.png"},
             "43.6"},
        Case{"roofs", {kPhotos + "pairs/roofs1.jpg", kPhotos + "pairs/roofs2.jpg"}, nullptr},
        Case{"roofs_named_in_bytes", {kPhotos + "pairs/roofs1.jpg", kPhotos + "pairs/roofs2.jpg"}, nullptr,
             true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
