// The whole preview job on the six grid views, on every processor, with the time each of the
// five steps takes.
#include "app/RunCleanup.h"
#include "app/OriginalImage.h"
#include "platform/run_temp_dir.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/steps/RemapRun.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

class TimedPreview : public PreViewPano {
 public:
  using PreViewPano::PreViewPano;
  double seconds[5] = {0, 0, 0, 0, 0};

  int DetectFeatures(OriginalImage* image, virProgress* progress, int percent) override {
    return timed(0, [&] { return PreViewPano::DetectFeatures(image, progress, percent); });
  }
  int MatchFeatures(virProgress* p) override { return timed(1, [&] { return PreViewPano::MatchFeatures(p); }); }
  int Optimize(virProgress* p) override { return timed(2, [&] { return PreViewPano::Optimize(p); }); }
  int ReProject(virProgress* p) override { return timed(3, [&] { return PreViewPano::ReProject(p); }); }
  int Blend(virProgress* p) override { return timed(4, [&] { return PreViewPano::Blend(p); }); }

 private:
  template <class F>
  int timed(int step, F f) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = f();
    seconds[step] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc;
  }
};

boost::shared_ptr<LmqData> loadGrid6() {
  auto project = boost::make_shared<LmqData>();
  for (int i = 0; i < 6; ++i) {
    auto* photo = new OriginalImage;
    photo->setFileName(wxString::Format(VELMORA_TEST_DATA "/photos/grid6/view%02d.png", i));
    photo->loadFromFile();
    project->AddImage(photo);
  }
  LensSettings lens;
  lens.hfov = 2 * std::atan(400 / 1000.071345) * 180 / 3.14159265358979323846;
  lens.cropBlock.imageWidth = lens.cropBlock.cropWidth = 800;
  lens.cropBlock.imageHeight = lens.cropBlock.cropHeight = 600;
  project->ApplyLensSettingsToAll(lens);
  return project;
}

void BM_PreviewJobGrid6(benchmark::State& state) {
  auto project = loadGrid6();
  double totals[5] = {0, 0, 0, 0, 0};
  for (auto _ : state) {
    project->SetControlPoints({});
    project->autoMatch = true;  // match anew every time
    TimedPreview job(project);
    // The remapper's progress line would run through the results table.
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    const int rc = job.Run(nullptr, nullptr);
    std::cout.rdbuf(out);
    if (rc != 0) {
      state.SkipWithError(job.GetFailureReason().c_str());
      return;
    }
    for (int i = 0; i < 5; ++i) totals[i] += job.seconds[i];
  }
  const char* names[5] = {"detect_s", "match_s", "optimise_s", "reproject_s", "blend_s"};
  for (int i = 0; i < 5; ++i)
    state.counters[names[i]] = benchmark::Counter(totals[i], benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PreviewJobGrid6)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  StartRunCleanup();
  if (!std::getenv("VELMORA_HOME")) setenv("VELMORA_HOME", (platform::runTempDir() / "home").c_str(), 1);
  wxInitializer toolkit;
  wxInitAllImageHandlers();
  SetRemapInterruptExit(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
