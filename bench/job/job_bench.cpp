// Preview jobs on views cut out of a cube of photographs: an 8-photo ring of 640x480 views
// (75 degrees across, 45 degrees apart), with the time of each step and whether every photo
// was placed; and a 22-photo whole sphere of 800x600 views with the process's peak memory.
// Run one case per process for a peak or a whole-process time of its own
// (--benchmark_filter=Ring8, --benchmark_filter=Sphere22). The views are written once into the
// folder VELMORA_BENCH_FIXTURES names (made when missing) and read from there by later runs,
// so that a whole-process time is the job's; without it they go into the run's folder.
#include "bench/common/CubeViews.h"
#include "photos/OriginalImage.h"
#include "platform/run_temp_dir.h"
#include "shell/RunCleanup.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/steps/RemapRun.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <boost/make_shared.hpp>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

struct Pose {
  double yaw, pitch, roll;
};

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

std::filesystem::path fixtureDir() {
  if (const char* dir = std::getenv("VELMORA_BENCH_FIXTURES"); dir && *dir) {
    std::filesystem::create_directories(dir);
    return dir;
  }
  return platform::runTempDir();
}

// The views of poses as JPEG files (made when missing), loaded into a project as the program
// loads photos.
boost::shared_ptr<LmqData> loadViews(const char* name, int width, int height, double hfov,
                                     const std::vector<Pose>& poses) {
  auto project = boost::make_shared<LmqData>();
  const std::filesystem::path dir = fixtureDir();
  std::unique_ptr<CubeViews> cube;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    const std::filesystem::path path = dir / (std::string(name) + "_" + std::to_string(i) + ".jpg");
    if (!std::filesystem::exists(path)) {
      if (!cube) cube = std::make_unique<CubeViews>(1200);
      if (!cube->ok()) return nullptr;
      wxImage view = cube->view(width, height, hfov, poses[i].yaw, poses[i].pitch, poses[i].roll);
      view.SetOption(wxIMAGE_OPTION_QUALITY, 95);
      if (!view.SaveFile(path.string(), wxBITMAP_TYPE_JPEG)) return nullptr;
    }
    auto* photo = new OriginalImage;
    photo->setFileName(wxString::FromUTF8(path.string()));
    photo->loadFromFile();
    project->AddImage(photo);
  }
  LensSettings lens;
  lens.hfov = hfov;
  lens.cropBlock.imageWidth = lens.cropBlock.cropWidth = width;
  lens.cropBlock.imageHeight = lens.cropBlock.cropHeight = height;
  project->ApplyLensSettingsToAll(lens);
  return project;
}

std::vector<Pose> ring8() {
  std::vector<Pose> poses;
  for (int i = 0; i < 8; ++i) poses.push_back({20.0 + 45.0 * i, 0.0, 0.0});
  return poses;
}

// Ten views about the horizon, five above and five below, and one at each pole.
std::vector<Pose> sphere22() {
  std::vector<Pose> poses;
  for (int i = 0; i < 10; ++i) poses.push_back({36.0 * i, 0.0, 0.0});
  for (int i = 0; i < 5; ++i) poses.push_back({18.0 + 72.0 * i, 50.0, 0.0});
  for (int i = 0; i < 5; ++i) poses.push_back({54.0 + 72.0 * i, -50.0, 0.0});
  poses.push_back({0.0, 90.0, 0.0});
  poses.push_back({0.0, -90.0, 0.0});
  return poses;
}

void previewLoop(benchmark::State& state, boost::shared_ptr<LmqData> project) {
  if (!project) {
    state.SkipWithError("the photos for the views are missing");
    return;
  }
  double totals[5] = {0, 0, 0, 0, 0};
  std::size_t placed = 0;
  for (auto _ : state) {
    project->SetControlPoints({});
    project->autoMatch = true;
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
    const auto groups = job.GetImageGroups();
    placed = 0;
    for (const auto& g : groups) placed = std::max(placed, g.size());
  }
  const char* names[5] = {"detect_s", "match_s", "optimise_s", "reproject_s", "blend_s"};
  for (int i = 0; i < 5; ++i)
    state.counters[names[i]] = benchmark::Counter(totals[i], benchmark::Counter::kAvgIterations);
  state.counters["photos"] = static_cast<double>(project->ImageCount());
  state.counters["placed"] = static_cast<double>(placed);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_PreviewRing8x640(benchmark::State& state) {
  previewLoop(state, loadViews("ring8_640", 640, 480, 75.0, ring8()));
}
BENCHMARK(BM_PreviewRing8x640)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_PreviewSphere22x800(benchmark::State& state) {
  previewLoop(state, loadViews("sphere22_800", 800, 600, 75.0, sphere22()));
}
BENCHMARK(BM_PreviewSphere22x800)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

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
