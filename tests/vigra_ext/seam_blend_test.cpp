// Seam placement and blending of one remapped image, on a small region-of-interest image of
// the test's own: the nearest-feature transform against brute force, its tie rules, and the
// plain, masked and seamed copies of the blend.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/stdimage.hxx>

#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/blend/BlendImageIntoPanorama.h"
#include "vigra_ext/blend/NearestFeatureTransform.h"
#include "zeriv_utils/diagnostics.h"

namespace vigra_ext {
namespace {

// The remapped image as the blend sees it: image and mask over a region of the panorama.
template <class T>
struct SmallROIImage {
  vigra::BasicImage<T> image;
  vigra::BImage mask;
  vigra::Rect2D region;

  explicit SmallROIImage(const vigra::Rect2D& r) : image(r.size()), mask(r.size()), region(r) {}
  const vigra::Rect2D& roi() const { return region; }
  typename vigra::BasicImage<T>::const_traverser imageUpperLeft() const {
    return image.upperLeft() - vigra::Diff2D(region.upperLeft());
  }
  vigra::BImage::const_traverser maskUpperLeft() const { return mask.upperLeft() - vigra::Diff2D(region.upperLeft()); }
};

// Records the tasks that were pushed.
class RecordingProgress : public AppBase::MultiProgressDisplay {
 public:
  std::vector<std::string> pushed;
  std::size_t depth() const { return taskStack().size(); }

 protected:
  void taskAdded() override { pushed.push_back(topTask().shortMessage + "/" + topTask().message); }
};

vigra::BImage maskFromRows(const std::vector<std::vector<int>>& rows) {
  vigra::BImage m(int(rows[0].size()), int(rows.size()));
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) m(x, y) = vigra::UInt8(rows[std::size_t(y)][std::size_t(x)]);
  return m;
}

struct Transformed {
  vigra::BImage panoLabels, seam;
  NearestFeatureArrays arrays;
};

Transformed transform(const vigra::BImage& m1, const vigra::BImage& m2, RecordingProgress& progress) {
  Transformed t{vigra::BImage(m1.size(), vigra::UInt8(0)), vigra::BImage(m1.size(), vigra::UInt8(0)), {}};
  nearestFeatureTransform(vigra::srcImageRange(m1), vigra::srcImage(m2), vigra::destImage(t.panoLabels),
                          vigra::destImage(t.seam), progress, &t.arrays);
  return t;
}

std::vector<int> rowsOf(const vigra::BImage& m) {
  std::vector<int> v;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) v.push_back(m(x, y));
  return v;
}

// ---- the transform ----

TEST(NearestFeatureTransform, SmallBoxSeamsAndTieRules) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> pano, image;
    std::vector<int> seam;
  };
  const Case cases[] = {
      // Panorama alone lower left, image alone lower right: the middle column ties and goes left.
      {"3x2 example", {{255, 255, 255}, {255, 255, 0}}, {{255, 255, 255}, {0, 255, 255}}, {0, 0, 255, 0, 0, 255}},
      // Equal distance to a feature above and one below: the one above wins.
      {"column tie, panorama above", {{255}, {255}, {0}}, {{0}, {255}, {255}}, {0, 0, 255}},
      {"column tie, image above", {{0}, {255}, {255}}, {{255}, {255}, {0}}, {255, 255, 0}},
      // Equal distance left and right in a row: the left one wins.
      {"row tie, image left", {{0, 255, 255}}, {{255, 255, 0}}, {255, 255, 0}},
      {"one pixel covered by both", {{255}}, {{255}}, {0}},
      {"no feature pixel", {{255, 255}, {0, 0}}, {{255, 255}, {0, 0}}, {0, 0, 0, 0}},
      // Different non-zero values are a feature; the image wins with the feature's value,
      // also at its doubly covered neighbour.
      {"partial image alpha", {{255, 255}}, {{128, 255}}, {128, 128}},
      // A zero in the image mask never lets the image win, whatever the nearest feature says.
      {"image mask zero", {{0, 0, 255}}, {{255, 0, 255}}, {255, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingProgress progress;
    const auto t = transform(maskFromRows(c.pano), maskFromRows(c.image), progress);
    EXPECT_EQ(rowsOf(t.seam), c.seam);
    EXPECT_EQ(progress.pushed, std::vector<std::string>{"blend mask/creating blend line"});
    EXPECT_EQ(progress.depth(), 0u);
  }
}

TEST(NearestFeatureTransform, DistancesEqualBruteForceOnRandomMasks) {
  std::mt19937 rng(20261215);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + int(rng() % 14), h = 1 + int(rng() % 10);
    const int density = 1 + int(rng() % 6);
    vigra::BImage m1(w, h), m2(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        m1(x, y) = (rng() % 8) < 5 ? 255 : 0;
        m2(x, y) = int(rng() % 8) < density ? m1(x, y) : vigra::UInt8(rng() % 3 == 0 ? 0 : (rng() % 2 ? 255 : 128));
      }
    RecordingProgress progress;
    const auto t = transform(m1, m2, progress);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double best = 1e20;
        for (int v = 0; v < h; ++v)
          for (int u = 0; u < w; ++u)
            if (m1(u, v) != m2(u, v)) best = std::min(best, double((u - x) * (u - x) + (v - y) * (v - y)));
        const float got = t.arrays.distances[std::size_t(y * w + x)];
        ASSERT_EQ(double(got), best == 1e20 ? double(detail::kNoFeature) : best)
            << "round " << round << " at " << x << "," << y;
        // The seam is 0 where the image has no pixel; at a feature pixel it is the image's value.
        if (m2(x, y) == 0) {
          ASSERT_EQ(t.seam(x, y), 0);
        }
        if (m1(x, y) != m2(x, y)) {
          ASSERT_EQ(t.seam(x, y), m2(x, y));
        }
      }
  }
}

// Row passes run in bands, in any order and on several threads, label and measure every pixel
// as the passes on the calling thread do.
TEST(NearestFeatureTransform, RowBandsInAnyOrderGiveTheSameResult) {
  std::mt19937 rng(7);
  const int w = 173, h = 61;
  vigra::BImage m1(w, h), m2(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      m1(x, y) = (x - 60) * (x - 60) + (y - 30) * (y - 30) < 2000 ? 255 : 0;
      m2(x, y) = (x - 110) * (x - 110) + (y - 25) * (y - 25) < 1800 && rng() % 17 != 0 ? 255 : 0;
    }
  RecordingProgress progress;
  const auto plain = transform(m1, m2, progress);
  struct Split {
    const char* name;
    int bands;
    bool threads;
  } splits[] = {{"one band", 1, false}, {"seven bands backwards", 7, false}, {"rows one by one, threads", h, true}};
  for (const Split& split : splits) {
    SCOPED_TRACE(split.name);
    const NearestFeatureRowBands bands = [&](int rows, const std::function<void(int, int)>& band) {
      std::vector<std::thread> threads;
      for (int i = split.bands - 1; i >= 0; --i) {
        const int begin = rows * i / split.bands, end = rows * (i + 1) / split.bands;
        if (split.threads) threads.emplace_back(band, begin, end);
        else band(begin, end);
      }
      for (auto& t : threads) t.join();
    };
    Transformed t{vigra::BImage(m1.size(), vigra::UInt8(0)), vigra::BImage(m1.size(), vigra::UInt8(0)), {}};
    nearestFeatureTransform(vigra::srcImageRange(m1), vigra::srcImage(m2), vigra::destImage(t.panoLabels),
                            vigra::destImage(t.seam), progress, &t.arrays, bands);
    EXPECT_EQ(rowsOf(t.panoLabels), rowsOf(plain.panoLabels));
    EXPECT_EQ(rowsOf(t.seam), rowsOf(plain.seam));
    EXPECT_TRUE(t.arrays.distances == plain.arrays.distances);
  }
}

// A caller's arrays, kept over boxes of other sizes with their old values in them, give what
// fresh arrays give.
TEST(NearestFeatureTransform, ArraysKeptFromEarlierRunsGiveTheSameResult) {
  std::mt19937 rng(11);
  NearestFeatureArrays kept;
  const int sizes[][2] = {{90, 40}, {31, 17}, {31, 17}, {60, 45}, {120, 9}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    vigra::BImage m1(w, h), m2(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        m1(x, y) = x < w * 2 / 3 || rng() % 9 == 0 ? 255 : 0;
        m2(x, y) = x > w / 3 && rng() % 11 != 0 ? 255 : 0;
      }
    RecordingProgress progress;
    const auto fresh = transform(m1, m2, progress);
    Transformed t{vigra::BImage(m1.size(), vigra::UInt8(0)), vigra::BImage(m1.size(), vigra::UInt8(0)), {}};
    nearestFeatureTransform(vigra::srcImageRange(m1), vigra::srcImage(m2), vigra::destImage(t.panoLabels),
                            vigra::destImage(t.seam), progress, &kept);
    EXPECT_EQ(rowsOf(t.panoLabels), rowsOf(fresh.panoLabels));
    EXPECT_EQ(rowsOf(t.seam), rowsOf(fresh.seam));
    EXPECT_TRUE(kept.distances == fresh.arrays.distances);
  }
}

TEST(NearestFeatureTransform, WorkingArraysThatCannotBeHadThrowBadAlloc) {
  // A box of 2^30 x 2^30 pixels: 4 EiB per working array, checked in 64 bits before any read.
  vigra::BImage one(1, 1), labels(1, 1);
  const auto huge = vigra::make_triple(one.upperLeft(), one.upperLeft() + vigra::Diff2D(1 << 30, 1 << 30), one.accessor());
  std::ostringstream diagnostics;
  auto* previous = zeriv_utils::setDiagnosticStream(&diagnostics);
  RecordingProgress progress;
  EXPECT_THROW(nearestFeatureTransform(huge, vigra::srcImage(one), vigra::destImage(labels), vigra::destImage(labels),
                                       progress),
               std::bad_alloc);
  zeriv_utils::setDiagnosticStream(previous);
  EXPECT_NE(diagnostics.str().find("ERROR: "), std::string::npos);
  EXPECT_NE(diagnostics.str().find("out of memory (in nearestFeatureTransform for dnfColumn)"), std::string::npos);
  EXPECT_EQ(progress.depth(), 0u);
}

// ---- the blend ----

// A panorama of 8 x 6 inside a guard border of 2 pixels that no blend may touch.
struct Panorama {
  static constexpr int kGuard = 2, kWidth = 8, kHeight = 6;
  vigra::IImage pixels{kWidth + 2 * kGuard, kHeight + 2 * kGuard, -1};
  vigra::BImage alpha{kWidth + 2 * kGuard, kHeight + 2 * kGuard, 77};

  Panorama() {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        at(x, y) = 1000 + 10 * y + x;
        alphaAt(x, y) = 0;
      }
  }
  int& at(int x, int y) { return pixels(x + kGuard, y + kGuard); }
  vigra::UInt8& alphaAt(int x, int y) { return alpha(x + kGuard, y + kGuard); }
  bool guardIntact() const {
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x) {
        const bool inside = x >= kGuard && x < kGuard + kWidth && y >= kGuard && y < kGuard + kHeight;
        if (!inside && (pixels(x, y) != -1 || alpha(x, y) != 77)) return false;
      }
    return true;
  }
  void blend(const SmallROIImage<int>& image, const vigra::Rect2D& region, RecordingProgress& progress) {
    const vigra::Diff2D g(kGuard, kGuard);
    blendImageIntoPanorama(image,
                           vigra::make_triple(pixels.upperLeft() + g, pixels.upperLeft() + g + vigra::Diff2D(kWidth, kHeight),
                                              pixels.accessor()),
                           std::make_pair(alpha.upperLeft() + g, alpha.accessor()), region, progress);
  }
};

SmallROIImage<int> imageOver(const vigra::Rect2D& r, const std::vector<std::vector<int>>& mask) {
  SmallROIImage<int> img(r);
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      img.image(x, y) = 2000 + 10 * (y + r.top()) + x + r.left();
      img.mask(x, y) = vigra::UInt8(mask[std::size_t(y)][std::size_t(x)]);
    }
  return img;
}

TEST(BlendImageIntoPanorama, WithoutSharedRegionTheWholeRegionIsCopiedZerosIncluded) {
  struct Case {
    const char* name;
    vigra::Rect2D panoRegion;
  };
  const Case cases[] = {{"first image", vigra::Rect2D()}, {"regions apart", vigra::Rect2D(5, 0, 8, 6)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panorama pano;
    pano.alphaAt(1, 1) = 255;  // covered before, yet inside the image's region
    const auto img = imageOver(vigra::Rect2D(1, 1, 4, 3), {{255, 0, 255}, {0, 255, 0}});
    RecordingProgress progress;
    pano.blend(img, c.panoRegion, progress);
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 4; ++x) {
        EXPECT_EQ(pano.at(x, y), 2000 + 10 * y + x);
        EXPECT_EQ(pano.alphaAt(x, y), img.mask(x - 1, y - 1));
      }
    EXPECT_EQ(pano.at(0, 0), 1000);
    EXPECT_TRUE(progress.pushed.empty());
  }
}

TEST(BlendImageIntoPanorama, SharedRegionWithoutDoubleCoverageCopiesUnderTheMaskOnly) {
  Panorama pano;
  for (int x = 0; x < 3; ++x) pano.alphaAt(x, 0) = 255;  // panorama covers row 0 of x 0..2
  const auto img = imageOver(vigra::Rect2D(0, 0, 3, 2), {{0, 0, 0}, {255, 0, 255}});
  RecordingProgress progress;
  pano.blend(img, vigra::Rect2D(0, 0, 3, 1), progress);
  EXPECT_EQ(pano.at(0, 0), 1000);
  EXPECT_EQ(pano.alphaAt(0, 0), 255);
  EXPECT_EQ(pano.at(0, 1), 2010);
  EXPECT_EQ(pano.alphaAt(0, 1), 255);
  EXPECT_EQ(pano.at(1, 1), 1011);  // image mask 0: the panorama keeps pixel and alpha
  EXPECT_EQ(pano.alphaAt(1, 1), 0);
  EXPECT_TRUE(progress.pushed.empty());
}

TEST(BlendImageIntoPanorama, SeamOverTheBoxAndImageInTheBandsAroundIt) {
  Panorama pano;
  // The panorama covers x 0..4 of rows 0..2; the image covers x 2..7 of rows 0..3 minus one hole.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) pano.alphaAt(x, y) = 255;
  const auto img = imageOver(vigra::Rect2D(2, 0, 8, 4), {{255, 255, 255, 255, 255, 255},
                                                          {255, 255, 255, 255, 255, 255},
                                                          {255, 255, 255, 255, 255, 255},
                                                          {255, 255, 0, 255, 255, 255}});
  RecordingProgress progress;
  pano.blend(img, vigra::Rect2D(0, 0, 5, 3), progress);
  // Box x 2..4, y 0..2 is covered by both: no feature pixel inside, so the panorama keeps it.
  for (int y = 0; y < 3; ++y)
    for (int x = 2; x < 5; ++x) EXPECT_EQ(pano.at(x, y), 1000 + 10 * y + x) << x << "," << y;
  // Right band and bottom band: the image wherever its mask is set.
  EXPECT_EQ(pano.at(5, 0), 2005);
  EXPECT_EQ(pano.at(7, 2), 2027);
  EXPECT_EQ(pano.at(2, 3), 2032);
  EXPECT_EQ(pano.at(4, 3), 1034);  // the hole
  EXPECT_EQ(pano.alphaAt(4, 3), 0);
  EXPECT_EQ(progress.pushed.size(), 1u);
  EXPECT_EQ(progress.depth(), 0u);
}

TEST(BlendImageIntoPanorama, RegionReachingPastThePanoramaIsClipped) {
  Panorama pano;
  for (int x = 0; x < 8; ++x) pano.alphaAt(x, 5) = 255;
  std::vector<std::vector<int>> full(5, std::vector<int>(6, 255));
  const auto first = imageOver(vigra::Rect2D(-2, -2, 4, 3), full);
  const auto second = imageOver(vigra::Rect2D(5, 3, 11, 8), full);
  RecordingProgress progress;
  pano.blend(first, vigra::Rect2D(), progress);
  pano.blend(second, vigra::Rect2D(0, 5, 8, 6), progress);
  EXPECT_TRUE(pano.guardIntact());
  EXPECT_EQ(pano.at(0, 0), 2000);
  EXPECT_EQ(pano.at(7, 3), 2037);
}

// Every pixel after a blend is the panorama's old value (with its alpha) or the image's (under
// a non-zero mask, with a non-zero alpha: the seam's label, which need not be the image's own
// mask value); nothing outside the region changes.
TEST(BlendImageIntoPanorama, EveryPixelComesWholeFromOneSide) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Panorama pano;
    const int l = int(rng() % 6) - 1, t = int(rng() % 4) - 1;
    const vigra::Rect2D r(l, t, l + 2 + int(rng() % 6), t + 2 + int(rng() % 4));
    for (int y = 0; y < Panorama::kHeight; ++y)
      for (int x = 0; x < Panorama::kWidth; ++x) pano.alphaAt(x, y) = rng() % 3 ? 255 : 0;
    std::vector<std::vector<int>> mask(std::size_t(r.height()), std::vector<int>(std::size_t(r.width())));
    for (auto& row : mask)
      for (auto& v : row) v = rng() % 4 ? 255 : (rng() % 2 ? 0 : 128);
    const auto img = imageOver(r, mask);
    Panorama before = pano;
    RecordingProgress progress;
    pano.blend(img, vigra::Rect2D(0, 0, Panorama::kWidth, Panorama::kHeight), progress);
    ASSERT_TRUE(pano.guardIntact());
    for (int y = 0; y < Panorama::kHeight; ++y)
      for (int x = 0; x < Panorama::kWidth; ++x) {
        const bool inRoi = r.contains(vigra::Point2D(x, y));
        const bool kept = pano.at(x, y) == before.at(x, y) && pano.alphaAt(x, y) == before.alphaAt(x, y);
        if (!inRoi) {
          ASSERT_TRUE(kept) << round;
          continue;
        }
        const int m = img.mask(x - r.left(), y - r.top());
        const bool fromImage = pano.at(x, y) == img.image(x - r.left(), y - r.top()) && pano.alphaAt(x, y) != 0;
        ASSERT_TRUE(kept || (fromImage && m != 0)) << round << " at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace vigra_ext
