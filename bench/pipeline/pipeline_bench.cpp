// The whole preview job on the six grid views, on every processor, with the time each of the
// five steps takes; and saving that preview at full resolution (the width at which the
// panorama's pixels are as large as the photos'), with the process's peak memory. Run the
// save cases alone (--benchmark_filter=Save, --benchmark_filter=WholeJob) for a peak of their
// own. The whole-job cases take the views at twice the size (1600x1200), where the canvas is
// about seventeen times the pictured area and the save's cost is mostly the empty canvas, and
// at three times the size cut to 2400x1600, saved as JPEG the way the export dialog asks.
// Also preview jobs on views cut out of a cube of photographs: an 8-photo ring of 640x480
// views (75 degrees across, 45 degrees apart), with the time of each step and whether every
// photo was placed, and a 22-photo whole sphere of 800x600 views, with the peak memory; run
// each alone (--benchmark_filter=Ring8, --benchmark_filter=Sphere22) for a whole-process time
// or a peak of its own. And a preview job on a clear-sky field in two rows, where look-alike
// points are dropped and the optimisation runs again (--benchmark_filter=ClearSky), and one
// on a snowfield under a clear sky saved as JPEG, whose compression blocks lie at the same
// pixels in every photo of a row (--benchmark_filter=Snow), each scored against its poses. Their
// views are written once into the folder VELMORA_BENCH_FIXTURES names (made when missing) and
// read from there by later runs, so that a whole-process time is the job's; without it they
// go into the run's folder. And full-resolution saves of a 12-photo ring at 4000, 16000 and
// 32000 pixels wide, to see how a save grows with its size.
#include "bench/common/ClearSky.h"
#include "bench/common/CubeViews.h"
#include "bench/common/SetScore.h"
#include "bench/common/SnowField.h"
#include "shell/RunCleanup.h"
#include "photos/OriginalImage.h"
#include "platform/run_temp_dir.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/steps/CameraMarksStep.h"
#include "stitch/steps/EvenBrightnessStep.h"
#include "stitch/steps/RemapRun.h"
#include "zeriv_utils/StitchParam.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <boost/make_shared.hpp>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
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

// The views' horizontal field of view, in degrees: 800 pixels over a focal length of 1000.07.
double gridHfov() { return 2 * std::atan(400 / 1000.071345) * 180 / 3.14159265358979323846; }

// The grid views, enlarged scale times (bicubic) into the run's folder when scale > 1, and
// cut to height rows about their centre when height > 0 (still pinhole views: the focal
// length and the horizontal field of view stay).
boost::shared_ptr<LmqData> loadGrid6(int scale = 1, int height = 0) {
  auto project = boost::make_shared<LmqData>();
  const int fullHeight = 600 * scale;
  if (height <= 0 || height > fullHeight) height = fullHeight;
  for (int i = 0; i < 6; ++i) {
    wxString path = wxString::Format(VELMORA_TEST_DATA "/photos/grid6/view%02d.png", i);
    if (scale > 1 || height < fullHeight) {
      wxImage view(path);
      view.Rescale(view.GetWidth() * scale, fullHeight, wxIMAGE_QUALITY_BICUBIC);
      if (height < fullHeight) view = view.GetSubImage(wxRect(0, (fullHeight - height) / 2, view.GetWidth(), height));
      const wxString enlarged =
          (platform::runTempDir() / wxString::Format("view%02d_x%d_%d.png", i, scale, height).ToStdString()).string();
      view.SaveFile(enlarged, wxBITMAP_TYPE_PNG);
      path = enlarged;
    }
    auto* photo = new OriginalImage;
    photo->setFileName(path);
    photo->loadFromFile();
    project->AddImage(photo);
  }
  LensSettings lens;
  lens.hfov = gridHfov();
  lens.cropBlock.imageWidth = lens.cropBlock.cropWidth = 800 * scale;
  lens.cropBlock.imageHeight = lens.cropBlock.cropHeight = height;
  project->ApplyLensSettingsToAll(lens);
  return project;
}

// The full-resolution width: photo pixels as large as the panorama's.
int fullResolutionWidth(int photoWidth) { return static_cast<int>(std::lround(photoWidth * 360 / gridHfov())); }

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

// Reprojection and blend of a save job, timed like the preview's.
class TimedSave : public SavePano {
 public:
  using SavePano::SavePano;
  double reproject = 0;
  double blend = 0;
  int ReProject(virProgress* p) override { return timed(reproject, [&] { return SavePano::ReProject(p); }); }
  int Blend(virProgress* p) override { return timed(blend, [&] { return SavePano::Blend(p); }); }

 private:
  template <class F>
  int timed(double& seconds, F f) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = f();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc;
  }
};

// Runs the job with the remapper's progress lines kept out of the results table; a failure
// ends the case with the job's reason.
template <class Job>
bool runQuietly(benchmark::State& state, Job& job) {
  std::ostringstream quiet;
  std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
  const int rc = job.Run(nullptr, nullptr);
  std::cout.rdbuf(out);
  if (rc != 0) state.SkipWithError(job.GetFailureReason().c_str());
  return rc == 0;
}

// The save's counters, per iteration, and the process's peak memory.
void reportSave(benchmark::State& state, int width, double reproject, double blend) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["width"] = width;
  state.counters["reproject_s"] = benchmark::Counter(reproject, benchmark::Counter::kAvgIterations);
  state.counters["blend_s"] = benchmark::Counter(blend, benchmark::Counter::kAvgIterations);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Saves the document as a sphere `width` wide into the run's folder, each iteration, and
// reports the save's counters.
void saveSphere(benchmark::State& state, const boost::shared_ptr<LmqData>& project, StitchDocument* document,
                const char* file, int width) {
  const wxString path = (platform::runTempDir() / file).string();
  double reproject = 0, blend = 0;
  for (auto _ : state) {
    TimedSave job(project, document, path, 1, width);
    if (!runQuietly(state, job)) return;
    reproject += job.reproject;
    blend += job.blend;
  }
  reportSave(state, width, reproject, blend);
}

void BM_SaveFullResolutionGrid6(benchmark::State& state) {
  auto project = loadGrid6();
  project->SetControlPoints({});
  project->autoMatch = true;
  PreViewPano preview(project);
  if (!runQuietly(state, preview)) return;
  saveSphere(state, project, preview.GetPanorama(), "save_full.tif", fullResolutionWidth(800));
}
BENCHMARK(BM_SaveFullResolutionGrid6)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

struct Pose {
  double yaw, pitch, roll;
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
    // Two digits, so that the files sort in pose order (a project orders its images by name).
    const std::string index = (i < 10 ? "0" : "") + std::to_string(i);
    const std::filesystem::path path = dir / (std::string(name) + "_" + index + ".jpg");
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

// Two rows of 520x390 photos 60 degrees across, written once as name_1NN.png (or .jpg at
// quality 90) by render(i) and read back.
boost::shared_ptr<LmqData> loadTwoRows(const std::string& name, std::size_t count, bool jpeg,
                                       const std::function<wxImage(std::size_t)>& render) {
  auto project = boost::make_shared<LmqData>();
  const std::filesystem::path dir = fixtureDir();
  for (std::size_t i = 0; i < count; ++i) {
    const std::filesystem::path path = dir / (name + "_" + std::to_string(100 + i) + (jpeg ? ".jpg" : ".png"));
    if (!std::filesystem::exists(path)) {
      wxImage photo = render(i);
      if (jpeg) photo.SetOption(wxIMAGE_OPTION_QUALITY, 90);
      if (!photo.SaveFile(path.string(), jpeg ? wxBITMAP_TYPE_JPEG : wxBITMAP_TYPE_PNG)) return nullptr;
    }
    auto* photo = new OriginalImage;
    photo->setFileName(wxString::FromUTF8(path.string()));
    photo->loadFromFile();
    project->AddImage(photo);
  }
  LensSettings lens;
  lens.hfov = 60.0;
  lens.cropBlock.imageWidth = lens.cropBlock.cropWidth = 520;
  lens.cropBlock.imageHeight = lens.cropBlock.cropHeight = 390;
  project->ApplyLensSettingsToAll(lens);
  return project;
}

// The two rows of a field under a clear sky, whose upper photos get look-alike points between
// photos that do not overlap.
boost::shared_ptr<LmqData> loadClearSky() {
  const clear_sky::Field field(0.1);
  const std::vector<clear_sky::Pose> poses = clear_sky::twoRows();
  return loadTwoRows("clearsky20", poses.size(), false,
                     [&](std::size_t i) { return field.photo(520, 390, 60.0, poses[i]); });
}

// The photos of a snowfield under a clear sky in two rows, as JPEGs; one exposure for all, or
// each photo's own; deep: a sky that darkens faster with height.
boost::shared_ptr<LmqData> loadSnow(bool automatic, bool deep) {
  const snow_field::Scene scene(23, deep ? 2.0 : 1.8);
  const std::vector<clear_sky::Pose> poses = snow_field::twoRows();
  std::vector<double> exposure;
  const std::string name = std::string(automatic ? "snow20auto" : "snow20") + (deep ? "deep" : "");
  return loadTwoRows(name, poses.size(), true, [&](std::size_t i) {
    if (exposure.empty()) exposure = snow_field::exposures(scene, poses, automatic);
    return scene.photo(520, 390, 60.0, poses[i], exposure[i]);
  });
}

// With the poses the views were rendered with, how right each run came out: the counters of
// the last run, and the worst over all runs.
struct Truth {
  std::vector<clear_sky::Pose> poses;
  int width = 0, height = 0;
  double hfov = 0;
};

void previewLoop(benchmark::State& state, boost::shared_ptr<LmqData> project, const Truth* truth = nullptr) {
  if (!project) {
    state.SkipWithError("the photos for the views are missing");
    return;
  }
  double totals[5] = {0, 0, 0, 0, 0};
  std::size_t placed = 0;
  double dropped = 0, droppedBefore = 0;
  std::size_t leastPlaced = SIZE_MAX, mostWrong = 0;
  double worstError = 0;
  for (auto _ : state) {
    project->SetControlPoints({});
    project->autoMatch = true;
    TimedPreview job(project);
    if (!runQuietly(state, job)) return;
    for (int i = 0; i < 5; ++i) totals[i] += job.seconds[i];
    const auto groups = job.GetImageGroups();
    dropped = static_cast<double>(job.GetPanorama()->DroppedControlPoints().size());
    droppedBefore = static_cast<double>(job.GetPanorama()->DroppedBeforeOptimising());
    placed = 0;
    for (const auto& g : groups) placed = std::max(placed, g.size());
    if (groups.empty()) placed = project->ImageCount();
    if (truth) {
      const set_score::Score s = set_score::score(*job.GetPanorama()->GetPanorama(), groups, truth->poses,
                                                  truth->width, truth->height, truth->hfov);
      leastPlaced = std::min(leastPlaced, s.placed.size());
      mostWrong = std::max(mostWrong, s.wrongPoints);
      worstError = std::max(worstError, s.maxError);
    }
  }
  const char* names[5] = {"detect_s", "match_s", "optimise_s", "reproject_s", "blend_s"};
  for (int i = 0; i < 5; ++i)
    state.counters[names[i]] = benchmark::Counter(totals[i], benchmark::Counter::kAvgIterations);
  state.counters["photos"] = static_cast<double>(project->ImageCount());
  state.counters["placed"] = static_cast<double>(placed);
  state.counters["dropped_points"] = dropped;
  state.counters["dropped_before_optimiser"] = droppedBefore;
  if (truth && leastPlaced != SIZE_MAX) {
    state.counters["least_placed"] = static_cast<double>(leastPlaced);
    state.counters["most_wrong_points"] = static_cast<double>(mostWrong);
    state.counters["worst_error_deg"] = worstError;
  }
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

void BM_PreviewClearSky20x520(benchmark::State& state) {
  const Truth truth{clear_sky::twoRows(), 520, 390, 60.0};
  previewLoop(state, loadClearSky(), &truth);
}
BENCHMARK(BM_PreviewClearSky20x520)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The snowfield, one exposure (0) or each photo's own (1), and under a deeper sky with one
// exposure (2), where the blocks pair more photos of the upper row. The homography filter is
// seeded by the clock: --benchmark_filter=Snow --benchmark_repetitions=10 is a sweep of ten
// seeds, and the counters give the worst run.
void BM_PreviewSnow20x520(benchmark::State& state) {
  const Truth truth{snow_field::twoRows(), 520, 390, 60.0};
  previewLoop(state, loadSnow(state.range(0) == 1, state.range(0) == 2), &truth);
}
BENCHMARK(BM_PreviewSnow20x520)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// What a step after the optimiser adds to a preview of the auto-exposed snowfield: the step run
// on the finished preview's document, made as configure leaves the job, over the preview's time
// with the step.
void stepShare(benchmark::State& state, const std::function<void(TimedPreview&)>& configure,
               const std::function<void(LmqData&, StitchDocument&)>& step, const char* name) {
  auto project = loadSnow(true, false);
  if (!project) {
    state.SkipWithError("the photos for the views are missing");
    return;
  }
  double preview = 0, stepTime = 0;
  for (auto _ : state) {
    project->SetControlPoints({});
    project->autoMatch = true;
    TimedPreview job(project);
    configure(job);
    const auto start = std::chrono::steady_clock::now();
    if (!runQuietly(state, job)) return;
    const auto done = std::chrono::steady_clock::now();
    step(*project, *job.GetPanorama());
    stepTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - done).count();
    preview += std::chrono::duration<double>(done - start).count();
  }
  state.counters["preview_s"] = benchmark::Counter(preview, benchmark::Counter::kAvgIterations);
  state.counters[std::string(name) + "_s"] = benchmark::Counter(stepTime, benchmark::Counter::kAvgIterations);
  state.counters[std::string(name) + "_share"] = stepTime / preview;
}

// Evening out the brightness, run again on the preview that did it.
void BM_PreviewEvenBrightnessShareSnow20(benchmark::State& state) {
  stepShare(
      state, [](TimedPreview&) {}, [](LmqData& project, StitchDocument& doc) { EvenOutBrightness(project, doc); },
      "even");
}
BENCHMARK(BM_PreviewEvenBrightnessShareSnow20)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The search for the camera's marks, whose sky repeats at the same pixels of the upper row, on
// a preview made without it.
void BM_PreviewMarkSearchShareSnow20(benchmark::State& state) {
  stepShare(
      state, [](TimedPreview& job) { job.SetLeaveOutMarks(false); },
      [](LmqData&, StitchDocument& doc) { LeaveOutCameraMarks(doc); }, "marks");
}
BENCHMARK(BM_PreviewMarkSearchShareSnow20)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// What a user waits for: the preview, then the save of its result at full resolution, one
// after the other; with the peak memory. quality is the export dialog's (ignored by a TIFF).
void wholeJob(benchmark::State& state, boost::shared_ptr<LmqData> project, int photoWidth, const char* file,
              int quality) {
  const int width = fullResolutionWidth(photoWidth);
  const wxString path = (platform::runTempDir() / file).string();
  double preview = 0, reproject = 0, blend = 0;
  double steps[5] = {0, 0, 0, 0, 0};
  for (auto _ : state) {
    project->SetControlPoints({});
    project->autoMatch = true;
    const auto start = std::chrono::steady_clock::now();
    TimedPreview job(project);
    if (!runQuietly(state, job)) return;
    preview += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < 5; ++i) steps[i] += job.seconds[i];
    TimedSave save(project, job.GetPanorama(), path, 1, width, width / 2, quality);
    if (!runQuietly(state, save)) return;
    reproject += save.reproject;
    blend += save.blend;
  }
  state.counters["preview_s"] = benchmark::Counter(preview, benchmark::Counter::kAvgIterations);
  const char* names[5] = {"p_detect_s", "p_match_s", "p_optimise_s", "p_reproject_s", "p_blend_s"};
  for (int i = 0; i < 5; ++i) state.counters[names[i]] = benchmark::Counter(steps[i], benchmark::Counter::kAvgIterations);
  reportSave(state, width, reproject, blend);
}

// Six 1600x1200 views (a canvas of about 13200x6600) saved as TIFF.
void BM_WholeJobFullResolutionGrid6x1600(benchmark::State& state) {
  wholeJob(state, loadGrid6(2), 1600, "save_full_1600.tif", 100);
}
BENCHMARK(BM_WholeJobFullResolutionGrid6x1600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Six 2400x1600 views (a canvas of about 19800x9900, 5 % of it pictured) saved as JPEG at the
// quality given (the dialog's 100, and 95 to compare with builds that wrote every JPEG at 95).
void BM_WholeJobFullResolutionGrid6x2400Jpeg(benchmark::State& state) {
  wholeJob(state, loadGrid6(3, 1600), 2400, "save_full_2400.jpg", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_WholeJobFullResolutionGrid6x2400Jpeg)->Arg(100)->Arg(95)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The views at their known poses, stitched by parameters and saved as TIFF at `width`.
void saveAtPoses(benchmark::State& state, const std::string& name, int photoWidth, int photoHeight, double hfov,
                 const std::vector<Pose>& poses, const char* file, int width) {
  auto project = loadViews(name.c_str(), photoWidth, photoHeight, hfov, poses);
  if (!project) {
    state.SkipWithError("the photos for the views are missing");
    return;
  }
  StitchParam param;
  for (const Pose& p : poses) param.positions.push_back({float(p.yaw), float(p.pitch), float(p.roll)});
  param.HFOV = float(hfov);
  param.VFOV = 180;
  ParamStitchPano stitch(project);
  if (!stitch.SetStitchParam(param)) {
    state.SkipWithError(stitch.GetFailureReason().c_str());
    return;
  }
  if (!runQuietly(state, stitch)) return;
  saveSphere(state, project, stitch.GetPanorama(), file, width);
}

// A ring of twelve 4:3 views, 60 degrees across and 30 degrees apart, each a sixth of the
// panorama's width wide, stitched at their known poses and saved as TIFF at that width: a
// full-resolution save at every width asked for. Run each width alone
// (--benchmark_filter=SaveRing12/16000) for a peak of its own.
void BM_SaveRing12(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int photoWidth = width / 6, photoHeight = photoWidth * 3 / 4;
  std::vector<Pose> poses;
  for (int i = 0; i < 12; ++i) poses.push_back({15.0 + 30.0 * i, 0.0, 0.0});
  saveAtPoses(state, "ring12_" + std::to_string(photoWidth), photoWidth, photoHeight, 60.0, poses, "save_ring12.tif",
              width);
}
BENCHMARK(BM_SaveRing12)->Arg(4000)->Arg(16000)->Arg(32000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A long lens's grid for a large print: forty 4000x3000 views 30 degrees across, four rows of
// ten, saved at 46000 wide and at the 46898 of its full resolution, where each layer's frame
// is past 4 GiB. Run each width alone; VELMORA_BENCH_FIXTURES keeps the views between runs.
void BM_SaveLongLensGrid40(benchmark::State& state) {
  std::vector<Pose> poses;
  for (int row = 0; row < 4; ++row)
    for (int i = 0; i < 10; ++i) poses.push_back({50.0 + 25.0 * i, (row - 1.5) * 18.0, 0.0});
  saveAtPoses(state, "grid40_4000", 4000, 3000, 30.0, poses, "save_grid40.tif", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SaveLongLensGrid40)->Arg(46000)->Arg(46898)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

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
