// The brightness estimate on auto-exposure sets shot through camera curves it does not start
// from: how far the exposures and the falloff it finds are from the truth, and how even the
// panorama comes out against its flat twin (spread of the ratio, p5 to p95 after a 3 px blur),
// with the estimate off, as it ran before the curve was fitted from the overlaps' own pairs and
// the starts checked, and as it runs now, from the pixels alone and with the camera's
// exposures. Then one photo of six whose EXIF exposure lies.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "algorithms/photometric/EvenBrightness.h"
#include "bench/common/FlatTwin.h"
#include "bench/common/UnseenCurves.h"

namespace {

using namespace ZerivBase;

struct Outcome {
  double meanEv = 0, worstEv = 0, vignetting = 0, spread = 0, clipped = 0;
};

double clippedShare(const flat_twin::Sphere& s) {
  double covered = 0, white = 0;
  for (double v : s.grey)
    if (!std::isnan(v)) {
      ++covered;
      white += v >= 0.995;
    }
  return covered > 0 ? white / covered : 0;
}

// mode: 0 estimate off, 1 as before (the curve fitted only across 1 EV of exposures, starts
// believed, the output exposure their mean), 2 as it runs, 3 the truth where the curve is an
// EMoR one. cameraExif: the camera's exposures, rounded to thirds, as starts.
Outcome run(unseen_curves::Set set, int mode, std::vector<double> exif = {}, bool cameraExif = false) {
  StitchPanorama pano;
  unseen_curves::expose(set, pano);
  if (cameraExif)
    for (const auto& v : set.views) exif.push_back(std::round(3 * (9 + v.eev)) / 3);
  const auto pictures = stepped_views::render(pano, set.views, set.camera);
  const unseen_curves::Set flat = unseen_curves::flatTwin(set);
  StitchPanorama flatPano;
  stepped_views::placeViews(flatPano, flat.views, flat.camera);
  const auto flatPictures = stepped_views::render(flatPano, flat.views, flat.camera);
  if (mode > 0) {
    std::vector<const Photometric::SamplePicture*> pointers;
    for (const auto& p : pictures) pointers.push_back(&p);
    Photometric::BrightnessOptions options;
    options.fitResponseFromPairs = mode == 2;
    options.checkStartExposures = mode == 2;
    options.trustStartExposures = mode == 2;
    Photometric::evenBrightness(pano, pointers, exif, options);
  }
  if (mode == 3) {
    std::vector<double> eev;
    for (unsigned i = 0; i < set.views.size(); ++i) {
      pano.unlinkExposureValue(i);
    pano.updateVariable(i, Variable("Eev", set.views[i].eev));
      pano.updateVariable(i, Variable("Vb", set.camera.vb));
      static const char* const kCodes[] = {"Ra", "Rb", "Rc", "Rd", "Re"};
      for (std::size_t k = 0; k < set.emor.size(); ++k) pano.updateVariable(i, Variable(kCodes[k], set.emor[k]));
      eev.push_back(set.views[i].eev);
    }
    std::sort(eev.begin(), eev.end());
    const double median = eev.size() % 2 ? eev[eev.size() / 2] : (eev[eev.size() / 2 - 1] + eev[eev.size() / 2]) / 2;
    PanoramaOptions o = pano.outputOptions();
    o.outputExposureValue = median;
    if (!set.emor.empty()) o.outputResponseParams = set.emor;
    pano.assignOutputOptions(o);
  }
  Outcome o;
  const std::size_t n = set.views.size();
  double found = 0, shot = 0;
  for (unsigned i = 0; i < n; ++i) {
    found += pano.imageAt(i).getExposureValue() / n;
    shot += set.views[i].eev / n;
  }
  for (unsigned i = 0; i < n; ++i) {
    const double off = std::fabs((pano.imageAt(i).getExposureValue() - found) - (set.views[i].eev - shot));
    o.meanEv += off / n;
    o.worstEv = std::max(o.worstEv, off);
  }
  o.vignetting = std::fabs(pano.imageAt(0).getRadialVigCorrCoeff()[1] - set.camera.vb);
  const flat_twin::Sphere a = flat_twin::compose(pano, pictures), b = flat_twin::compose(flatPano, flatPictures);
  o.spread = flat_twin::spread(a, b);
  o.clipped = clippedShare(a);
  return o;
}

void BM_UnseenCurves(benchmark::State& state) {
  const auto sets = unseen_curves::sets();
  const unseen_curves::Set& set = sets[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(set.name);
  Outcome off, held, now, truth, exif;
  for (auto _ : state) {
    truth = run(set, 3);
    off = run(set, 0);
    held = run(set, 1);
    now = run(set, 2);
    exif = run(set, 2, {}, true);
  }
  state.counters["spread_off"] = off.spread;
  if (!set.emor.empty()) state.counters["spread_truth"] = truth.spread;
  state.counters["spread_held"] = held.spread;
  state.counters["spread_now"] = now.spread;
  state.counters["ev_mean_held"] = held.meanEv;
  state.counters["ev_mean_now"] = now.meanEv;
  state.counters["ev_worst_held"] = held.worstEv;
  state.counters["ev_worst_now"] = now.worstEv;
  state.counters["ev_mean_exif"] = exif.meanEv;
  state.counters["vig_held"] = held.vignetting;
  state.counters["vig_now"] = now.vignetting;
  state.counters["vig_exif"] = exif.vignetting;
  state.counters["now_over_held"] = now.spread / held.spread;
}
BENCHMARK(BM_UnseenCurves)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// The flat twins themselves (no exposure steps, no falloff): the panorama as before, within
// noise, and as the photos are.
void BM_FlatTwins(benchmark::State& state) {
  const auto sets = unseen_curves::sets();
  const unseen_curves::Set flat = unseen_curves::flatTwin(sets[static_cast<std::size_t>(state.range(0))]);
  state.SetLabel(flat.name);
  StitchPanorama shot;
  stepped_views::placeViews(shot, flat.views, flat.camera);
  const auto pictures = stepped_views::render(shot, flat.views, flat.camera);
  std::vector<const Photometric::SamplePicture*> pointers;
  for (const auto& p : pictures) pointers.push_back(&p);
  flat_twin::Sphere before, now;
  for (auto _ : state) {
    for (int mode : {1, 2}) {
      StitchPanorama pano;
      stepped_views::placeViews(pano, flat.views, flat.camera);
      Photometric::BrightnessOptions options;
      options.fitResponseFromPairs = options.checkStartExposures = options.trustStartExposures = mode == 2;
      Photometric::evenBrightness(pano, pointers, {}, options);
      (mode == 1 ? before : now) = flat_twin::compose(pano, pictures);
    }
  }
  state.counters["now_vs_before"] = flat_twin::spread(now, before);
  state.counters["now_vs_photos"] = flat_twin::spread(now, flat_twin::compose(shot, pictures));
}
BENCHMARK(BM_FlatTwins)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// Six of the grid's views with EXIF exposures true but for one that says 1e9 s.
void BM_LyingExif(benchmark::State& state) {
  unseen_curves::Set set = unseen_curves::sets()[2];
  set.views.resize(6);
  StitchPanorama pano;
  unseen_curves::expose(set, pano);
  std::vector<double> exif;
  for (const auto& v : set.views) exif.push_back(10 + v.eev);
  exif[3] = Photometric::exposureValueOf(1e9, 8, 100);
  Outcome off, before, now;
  for (auto _ : state) {
    off = run(set, 0, exif);
    before = run(set, 1, exif);
    now = run(set, 2, exif);
  }
  state.counters["clipped_off"] = off.clipped;
  state.counters["clipped_unchecked"] = before.clipped;
  state.counters["clipped_now"] = now.clipped;
  state.counters["spread_off"] = off.spread;
  state.counters["spread_unchecked"] = before.spread;
  state.counters["spread_now"] = now.spread;
  state.counters["ev_mean_now"] = now.meanEv;
}
BENCHMARK(BM_LyingExif)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
