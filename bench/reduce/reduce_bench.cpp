// The HDR merge of five 4000 x 2000 RGB float exposures over a 4000 x 2000 panorama: the
// per-pixel reduction alone (the remapped images are made once, outside the timing).
// Counter: panorama megapixels per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "mosaic/reduce/HdrMergeAccumulator.h"
#include "mosaic/reduce/ReduceStitcherImpl.h"
#include "tests/mosaic/mosaic_fixture.h"

namespace {

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using Rgb = vigra::BasicImage<vigra::RGBValue<float>>;
using Mask = vigra::BasicImage<unsigned char>;
using Remapped = RemappedPanoImage<Rgb, Mask>;

// Times how fast five full-size exposures are merged into one panorama. The images and masks are
// computed once and handed out by a remapper that does no geometry or disk work, so the timed loop
// is left with the stitcher and its accumulator. Every iteration overwrites the same output
// images.
constexpr int kWidth = 4000;
constexpr int kHeight = 2000;
constexpr unsigned kImages = 5;

// Hands out the prepared exposures; they outlive every run.
class PreparedRemapper : public SingleImageRemapper<Rgb, Mask> {
 public:
  PreparedRemapper() {
    for (unsigned i = 0; i < kImages; ++i) {
      auto r = std::make_unique<Remapped>();
      r->setROI(vigra::Rect2D(0, 0, kWidth, kHeight));
      // Each exposure doubles the last: 0.1, 0.2, 0.4, 0.8, 1.6. Only the fifth can pass 1, where
      // the mask formula reaches 407 and is capped at 255. A black pixel still gets 1, keeping 0
      // for uncovered, and the holes shift by one pixel per image, so no pixel is missing from two
      // exposures.
      const float exposure = float(1u << i) * 0.1f;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const float v = exposure * float((x + 3 * y) % 256) / 255.0f;
          r->m_image(x, y) = vigra::RGBValue<float>(v, 0.5f * v, 0.25f * v);
          // Brighter exposures saturate more often; a few pixels are left uncovered.
          r->m_mask(x, y) = (x + y + int(i)) % 97 == 0 ? 0 : static_cast<unsigned char>(std::min(255.0f, 1 + 254 * v));
        }
      images.push_back(std::move(r));
    }
  }
  Remapped* loadAndRemap(const PanoramaData&, const PanoramaOptions&, unsigned imageNumber, vigra::Rect2D,
                         AppBase::MultiProgressDisplay&) override {
    // The pointer is only lent: images keeps ownership, and a number above 4 throws.
    return images.at(imageNumber).get();
  }
  // Deleting here would leave the next iteration with a dangling pointer.
  void releaseRemapped(Remapped*) override {}

  std::vector<std::unique_ptr<Remapped>> images;
};

void BM_ReduceFiveRgbFloatExposures(benchmark::State& state) {
  const PanoramaOptions opts = mosaic_test::equirectPanorama(kWidth, kHeight);
  std::vector<SrcPanoImage> sources(kImages, mosaic_test::equirectSource(kWidth, kHeight));
  const auto pano = mosaic_test::documentWith(sources, opts);
  // Static, so repeated calls by the benchmark library reuse the exposures.
  static PreparedRemapper remapper;
  Rgb panorama(kWidth, kHeight);
  Mask alpha(kWidth, kHeight);
  AppBase::DummyMultiProgressDisplay progress;
  const std::set<unsigned> set{0, 1, 2, 3, 4};
  for (auto _ : state) {
    ReduceStitcher<Rgb, Mask> stitcher(*pano, progress);
    HdrMergeAccumulator<vigra::RGBValue<float>> acc;
    stitcher.reduceImages(opts, set, vigra::destImageRange(panorama), vigra::destImage(alpha), remapper, acc);
    benchmark::DoNotOptimize(panorama(kWidth / 2, kHeight / 2));
  }
  // One iteration counts as 8 megapixels; ten in 2 seconds give 40 per second.
  state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReduceFiveRgbFloatExposures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
