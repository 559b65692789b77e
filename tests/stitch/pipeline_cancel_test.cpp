// Cancelling a running stitch the way the frame does it: the progress worker is cancelled from
// the thread that receives its events, and the job, reporting through the run's progress
// object, stops at its next report or step, shows nothing and leaves no files of its own.
#include "pipeline_test_support.h"

#include "shell/AppPaths.h"
#include "shell/ProgressThrdExt.h"
#include "shell/ProgressThread.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

using namespace pipeline_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The progress worker's events as the frame gets them; the worker is cancelled once a
// percentage at or above `cancelAt` arrives.
class CancellingSink : public wxEvtHandler {
 public:
  CancellingSink() {
    Bind(qvEVT_COMMON, [this](qvCommonEvent& e) {
      if (e.GetCode() == qvEVENT_PROGRESS && e.GetRealValue() >= cancelAt && worker &&
          !cancelled) {
        cancelled = Clock::now();
        if (progress) progress->Cancel();
        worker->Cancel();
      }
      if (e.GetCode() == qvEVENT_STITCH_FAILED) {
        failures.push_back(e.GetValue());
        reasons += e.GetString().utf8_string() + "; ";
      }
    });
    Bind(qvEVT_STITCH, [this](qvStitchEvent&) { ++results; });
  }
  // The toolkit handles one pending event per call (and asserts on an empty queue).
  void drain() {
    for (;;) {
      {
        wxCriticalSectionLocker lock(m_pendingEventsLock);
        if (!m_pendingEvents || m_pendingEvents->IsEmpty()) return;
      }
      ProcessPendingEvents();
    }
  }
  double cancelAt = 1000;
  ProgressThrdExt* worker = nullptr;
  ProgressThread* progress = nullptr;
  std::optional<Clock::time_point> cancelled;
  std::vector<int> failures;
  std::string reasons;
  int results = 0;
};

// Names and sizes with modification times: what a job may have left in a folder.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path& dir) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file())
      out[fs::relative(it->path(), dir).string()] = {it->file_size(), it->last_write_time()};
  return out;
}

class PipelineCancel : public ::testing::Test {
 protected:
  // Eight photos of 2400 x 1800: the grid views enlarged, and two of them mirrored.
  static void SetUpTestSuite() {
    initToolkit();
    const fs::path dir = platform::runTempDir() / "cancel-photos";
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, VELMORA_TEST_DATA "/photos/grid6/view%02d.png", i % 6);
      wxImage view(name);
      ASSERT_TRUE(view.IsOk()) << name;
      view.Rescale(2400, 1800, wxIMAGE_QUALITY_BILINEAR);
      if (i >= 6) view = view.Mirror();
      const fs::path out = dir / ("big" + std::to_string(i) + ".jpg");
      ASSERT_TRUE(view.SaveFile(out.string(), wxBITMAP_TYPE_JPEG));
      paths.push_back(out.string());
    }
    project() = loadPhotos(paths, 43.6);
  }
  static void TearDownTestSuite() { project().reset(); }
  static boost::shared_ptr<LmqData>& project() {
    static boost::shared_ptr<LmqData> p;
    return p;
  }

  void SetUp() override {
    worker.Start(true);
    sink.worker = &worker;
  }

  struct Outcome {
    bool ended = false;
    double secondsAfterCancel = -1;
  };

  // Runs the job on a thread of its own while this thread plays the frame; the job has 20 s.
  Outcome run(Pano& job, double cancelAt) {
    sink.cancelAt = cancelAt;
    sink.cancelled.reset();
    sink.failures.clear();
    sink.reasons.clear();
    sink.results = 0;
    worker.Resume();
    ProgressThread progress(&worker);
    sink.progress = &progress;
    VelmoraJob holder(&job);
    std::atomic<bool> done{false};
    Clock::time_point end;
    std::thread thread([&] {
      holder.Run(&progress, &sink);
      end = Clock::now();
      done = true;
    });
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!done && Clock::now() < limit) {
      sink.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Outcome outcome;
    outcome.ended = done;
    thread.join();
    sink.drain();
    sink.progress = nullptr;
    if (sink.cancelled)
      outcome.secondsAfterCancel = std::chrono::duration<double>(end - *sink.cancelled).count();
    return outcome;
  }

  CancellingSink sink;
  ProgressThrdExt worker{&sink};
};

TEST_F(PipelineCancel, ACancelledStitchStopsSoonShowsNothingAndLeavesNoFiles) {
  const fs::path runDir = AppPaths::TempDir();
  // First a cancel while the photos are still being detected; what the cancel cut short must
  // not pass for the photos' points later.
  {
    PreViewPano job(project());
    const Outcome outcome = run(job, 3);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ((std::vector<int>{stitch_result::kCancelled}), sink.failures);
    EXPECT_EQ(0, sink.results);
  }

  // The panorama shown before the cancels below.
  PreViewPano shown(project());
  run(shown, 1000);
  ASSERT_EQ(1, sink.results) << "the uncancelled stitch must finish: " << sink.reasons;
  ASSERT_TRUE(sink.failures.empty());
  for (OriginalImage* image : {project()->GetFirstImage()})
    EXPECT_FALSE(image->GetKeypoints().empty());
  const auto pointsBefore = project()->GetControlPoints().size();
  const auto filesBefore = listing(runDir);
  ASSERT_TRUE(filesBefore.count("lmq_tmp_pano.tiff"));

  const fs::path saveDir = platform::runTempDir() / "cancel-save";
  fs::create_directories(saveDir);
  const std::string savedFile = (saveDir / "pano.jpg").string();
  struct Case {
    const char* stage;
    bool save;   // a save of the shown panorama at a large width, else a new preview
    double at;   // the percentage on which the frame cancels
  } cases[] = {
      {"detection", false, 5},  {"matching", false, 21}, {"optimisation", false, 40},
      {"remapping", false, 47}, {"blending", false, 72}, {"remapping 6000 wide", true, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    std::unique_ptr<PreViewPano> job;
    if (c.save)
      job = std::make_unique<SavePano>(project(), shown.GetPanorama(),
                                       wxString::FromUTF8(savedFile), 1, 6000);
    else
      job = std::make_unique<PreViewPano>(project());
    const Outcome outcome = run(*job, c.at);
    ASSERT_TRUE(outcome.ended);
    ASSERT_TRUE(sink.cancelled) << "the job never reported " << c.at;
    // Well under a second on an idle machine; here other tests share the processors, so the
    // bound only catches a job that runs on (the window test holds the user's 2 s).
    EXPECT_LE(outcome.secondsAfterCancel, 8.0);
    std::printf("cancelled in %s: the job ended %.2f s after the cancel\n", c.stage,
                outcome.secondsAfterCancel);
    EXPECT_EQ((std::vector<int>{stitch_result::kCancelled}), sink.failures);
    EXPECT_EQ(0, sink.results);
    // Nothing new or rewritten; only the earlier stitch's layers may go, as a new stitch
    // writes them again.
    const auto filesAfter = listing(runDir);
    for (const auto& [name, stamp] : filesAfter) {
      const auto before = filesBefore.find(name);
      EXPECT_TRUE(before != filesBefore.end() && before->second == stamp)
          << name << " was written by the cancelled job";
    }
    for (const auto& entry : filesBefore) {
      if (entry.first.rfind("pano0", 0) != 0) {
        EXPECT_TRUE(filesAfter.count(entry.first)) << entry.first << " is gone";
      }
    }
    EXPECT_FALSE(fs::exists(savedFile));
    EXPECT_TRUE(fs::is_empty(saveDir));
  }
  // Matching that the cancel did not reach still gave the project its points; no cancel
  // took them away.
  EXPECT_EQ(pointsBefore, project()->GetControlPoints().size());

  // Nothing the cancels left in between spoils the next stitch.
  PreViewPano again(project());
  run(again, 1000);
  EXPECT_EQ(1, sink.results);
  EXPECT_TRUE(sink.failures.empty());
}

}  // namespace
