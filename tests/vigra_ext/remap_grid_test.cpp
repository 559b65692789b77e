// The coordinate grid against the exact road, on real transforms: a rectilinear photo with
// radial distortion, a rotated equirectangular source that wraps and a fisheye, all into an
// equirectangular panorama. Positions agree within 0.01 source pixels wherever both map,
// remapped values within one level, and the result does not depend on the thread count or
// on whether the images live in memory or in the block cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "algorithms/PTools/Transform.h"
#include "algorithms/photometric/ResponseCurves.h"
#include "tests/vigra_ext/remap_test_support.h"
#include "vigra_ext/remap/CoordinateGrid.h"
#include "vigra_ext/remap/RemapInstances.h"

namespace {

using namespace remap_test;
using namespace ZerivBase;
using RGB8 = vigra::RGBValue<unsigned char>;

// Large enough for cells of 16 pixels to be smooth; the tests remap regions of it.
constexpr int kPanoW = 3600;
constexpr int kPanoH = 1800;

struct Region {
  int x, y, w, h;
};

struct Scene {
  std::string name;
  SrcPanoImage photo;
  bool wrap = false;
  std::vector<Region> regions;  // the photo's middle, its edges, the seam and poles
};

std::vector<Scene> scenes() {
  std::vector<Scene> out;
  Scene rect{"rectilinear", SrcPanoImage(), false, {{1350, 600, 420, 300}, {1100, 700, 200, 260}}};
  rect.photo.setSize(vigra::Size2D(300, 200));
  rect.photo.setProjection(0);
  rect.photo.setHFOV(70);
  rect.photo.setYaw(-20);
  rect.photo.setRadialDistortion({0.002, -0.01, 0.005, 1.0});
  out.push_back(rect);
  Scene sphere{"equirectangular", SrcPanoImage(), true,
               {{1500, 700, 300, 200}, {0, 0, 3600, 40}, {2000, 1760, 400, 40}, {0, 800, 3600, 8}}};
  sphere.photo.setSize(vigra::Size2D(400, 200));
  sphere.photo.setProjection(4);
  sphere.photo.setHFOV(360);
  sphere.photo.setYaw(30);
  sphere.photo.setPitch(20);
  sphere.photo.setRoll(10);
  out.push_back(sphere);
  Scene fish{"fisheye", SrcPanoImage(), false, {{1550, 1100, 500, 300}, {1700, 1600, 200, 200}}};
  fish.photo.setSize(vigra::Size2D(300, 300));
  fish.photo.setProjection(3);
  fish.photo.setHFOV(160);
  fish.photo.setPitch(-30);
  out.push_back(fish);
  for (Scene& s : out) {
    s.photo.setResponseType(0);
    s.photo.setEMoRParams({0.2f, -0.1f, 0.05f, 0.0f, 0.01f});
  }
  return out;
}

PanoramaOptions panorama() {
  PanoramaOptions o;
  o.setProjection(2);
  o.setHorizontalFov(360, false);
  o.setWidth(kPanoW, false);
  o.setHeight(kPanoH);
  return o;
}

class ExactRoadScope {
 public:
  explicit ExactRoadScope(bool exact) : old_(vigra_ext::exactCoordinateRoad()) {
    vigra_ext::setExactCoordinateRoad(exact);
  }
  ~ExactRoadScope() { vigra_ext::setExactCoordinateRoad(old_); }

 private:
  bool old_;
};

TEST(CoordinateGrid, PositionsStayWithinAHundredthOfAPixel) {
  for (const Scene& s : scenes()) {
    PTools::Transform t;
    t.initPanoToImage(s.photo, panorama());
    const int w = s.photo.getSize().x;
    const int h = s.photo.getSize().y;
    long interpolated = 0;
    long mapped = 0;
    long mismatched = 0;
    double worst = 0.0;
    for (const Region& r : s.regions) {
      // Region corners that are no multiples of the cell size.
      vigra_ext::CoordinateRow<PTools::Transform> row(t, r.x + 3, r.x + r.w, w, h, s.wrap);
      for (int y = r.y + 5; y < r.y + r.h; ++y) {
        row.map(y);
        for (int x = r.x + 3; x < r.x + r.w; ++x) {
          double ex;
          double ey;
          const bool ok = t.mapImageCoordinate(ex, ey, x, y);
          if (ok != row.mapped(x)) {
            ++mismatched;
            continue;
          }
          if (!ok) continue;
          ++mapped;
          if (ex != row.sourceX(x) || ey != row.sourceY(x)) ++interpolated;
          worst = std::max(worst, std::max(std::fabs(ex - row.sourceX(x)), std::fabs(ey - row.sourceY(x))));
        }
      }
    }
    EXPECT_LE(worst, 0.01) << s.name;
    EXPECT_EQ(0, mismatched) << s.name;  // a cell with an unmappable point is mapped exactly
    // The grid does the work: most pixels come from it.
    EXPECT_GT(interpolated, mapped / 2) << s.name << " " << interpolated << " of " << mapped;
  }
}

struct Remapped {
  vigra::BasicImage<RGB8> image;
  vigra::BasicImage<unsigned char> alpha;
};

// Photo-like content: at most about 15 levels per pixel, so that a hundredth of a pixel
// moves an interpolated value by well under a level.
vigra::BasicImage<RGB8> sourceFor(const Scene& s) {
  vigra::BasicImage<RGB8> src(s.photo.getSize().x, s.photo.getSize().y);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x)
      src(x, y) = RGB8(static_cast<unsigned char>(128 + 100 * std::sin(x / 7.0) * std::cos(y / 9.0)),
                       static_cast<unsigned char>(128 + 90 * std::sin((x + y) / 11.0)),
                       static_cast<unsigned char>(128 + 80 * std::cos(x / 13.0 - y / 6.0)));
  return src;
}

// With the photo's response (dithered 8-bit output), or linear throughout, which shows the
// interpolated values themselves.
Photometric::InvResponseTransform<unsigned char, double> pixelTransform(const Scene& s, bool linear) {
  SrcPanoImage photo = s.photo;
  if (linear) photo.setResponseType(1);
  Photometric::InvResponseTransform<unsigned char, double> pt(photo);
  Photometric::LUT out;
  if (!linear) Photometric::fillEmorResponse(std::vector<float>(5, 0.0f), out);
  pt.setOutput(1.0, out, 255.0);
  return pt;
}

Remapped remapMemory(const Scene& s, const Region& region, const vigra::BasicImage<RGB8>& src,
                     int interpolator, bool exact, int threads, bool linear = false,
                     const PanoramaOptions& pano = panorama()) {
  ExactRoadScope road(exact);
  ThreadCountScope count(threads);
  PTools::Transform t;
  t.initPanoToImage(s.photo, pano);
  auto pt = pixelTransform(s, linear);
  Remapped r{vigra::BasicImage<RGB8>(region.w, region.h), vigra::BasicImage<unsigned char>(region.w, region.h)};
  AppBase::DummyMultiProgressDisplay display;
  vigra_ext::remapImageWithInterpolator(src.upperLeft(), src.lowerRight(), src.accessor(),
                                        r.image.upperLeft(), r.image.lowerRight(), r.image.accessor(),
                                        r.alpha.upperLeft(), r.alpha.accessor(), vigra::Diff2D(region.x, region.y),
                                        t, pt, s.wrap, interpolator, display);
  return r;
}

Remapped remapCached(const Scene& s, const Region& region, const vigra::BasicImage<RGB8>& src,
                     int interpolator, int threads) {
  ThreadCountScope count(threads);
  PTools::Transform t;
  t.initPanoToImage(s.photo, panorama());
  auto pt = pixelTransform(s, false);
  vigra::CachedFileImage<RGB8> csrc(src.width(), src.height()), cdest(region.w, region.h);
  vigra::CachedFileImage<unsigned char> calpha(region.w, region.h);
  for (int y = 0; y < src.height(); ++y) {
    RGB8* row = csrc.fetchRowForWriting(y);
    for (int x = 0; x < src.width(); ++x) row[x] = src(x, y);
  }
  const vigra::CachedFileImage<RGB8>& c = csrc;
  AppBase::DummyMultiProgressDisplay display;
  vigra_ext::remapImageWithInterpolator(c.upperLeft(), c.lowerRight(), c.accessor(),
                                        cdest.upperLeft(), cdest.lowerRight(), cdest.accessor(),
                                        calpha.upperLeft(), calpha.accessor(), vigra::Diff2D(region.x, region.y),
                                        t, pt, s.wrap, interpolator, display);
  Remapped r{vigra::BasicImage<RGB8>(region.w, region.h), vigra::BasicImage<unsigned char>(region.w, region.h)};
  for (int y = 0; y < region.h; ++y) {
    const RGB8* row = cdest.fetchRow(y);
    const unsigned char* a = calpha.fetchRow(y);
    for (int x = 0; x < region.w; ++x) {
      r.image(x, y) = row[x];
      r.alpha(x, y) = a[x];
    }
  }
  return r;
}

template <class P>
bool same(const vigra::BasicImage<P>& a, const vigra::BasicImage<P>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool nearUncovered(const vigra::BasicImage<unsigned char>& alpha, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int xx = x + dx;
      const int yy = y + dy;
      if (xx >= 0 && yy >= 0 && xx < alpha.width() && yy < alpha.height() && alpha(xx, yy) == 0)
        return true;
    }
  return false;
}

TEST(CoordinateGrid, RemappedValuesWithinOneLevelForEveryInterpolator) {
  for (const Scene& s : scenes()) {
    const auto src = sourceFor(s);
    for (const Region& region : s.regions)
      for (int interpolator = 0; interpolator < 8; ++interpolator) {
        const Remapped exact = remapMemory(s, region, src, interpolator, true, 1, true);
        const Remapped grid = remapMemory(s, region, src, interpolator, false, 1, true);
        int worst = 0;
        int alphaOff = 0;
        int differing = 0;
        for (int y = 0; y < region.h; ++y)
          for (int x = 0; x < region.w; ++x) {
            if (exact.alpha(x, y) != grid.alpha(x, y)) {
              if (!nearUncovered(exact.alpha, x, y)) ++alphaOff;
              continue;
            }
            if (exact.alpha(x, y) == 0) continue;
            int level = 0;
            for (int c = 0; c < 3; ++c)
              level = std::max(level, std::abs(int(exact.image(x, y)[c]) - int(grid.image(x, y)[c])));
            worst = std::max(worst, level);
            if (level > 1) ++differing;
          }
        const std::string what = s.name + " region " + std::to_string(region.x) + "," +
                                 std::to_string(region.y) + " interpolator " + std::to_string(interpolator);
        if (interpolator == kNearest)  // a hundredth of a pixel may pick the neighbour
          EXPECT_LE(differing, region.w * region.h / 200) << what;
        else
          EXPECT_LE(worst, 1) << what;
        EXPECT_EQ(0, alphaOff) << what;
      }
  }
}

// Photos seen in a small part of the panorama, remapped into all of it: the cells the sampler
// cannot reach are given up whole, and no pixel the exact road samples is lost; across the
// horizon of a wide rectilinear view, over a pole, for a fisheye and for a photo narrower
// than a cell.
TEST(CoordinateGrid, WholePanoramaKeepsEveryPixelTheExactRoadSamples) {
  PanoramaOptions pano = panorama();
  pano.setWidth(1440, false);
  pano.setHeight(720);
  struct Photo {
    const char* name;
    int projection;
    double hfov, yaw, pitch;
    int w, h;
  };
  const Photo photos[] = {{"rectilinear 90", 0, 90, 0, 0, 600, 400},
                          {"rectilinear 100 over the pole", 0, 100, 40, 60, 400, 300},
                          {"rectilinear 2", 0, 2, -30, 10, 300, 200},
                          {"fisheye 160", 3, 160, 0, -30, 300, 300}};
  for (const Photo& p : photos) {
    Scene s{p.name, SrcPanoImage(), false, {}};
    s.photo.setSize(vigra::Size2D(p.w, p.h));
    s.photo.setProjection(p.projection);
    s.photo.setHFOV(p.hfov);
    s.photo.setYaw(p.yaw);
    s.photo.setPitch(p.pitch);
    s.photo.setRadialDistortion({0.002, -0.01, 0.005, 1.0});
    const auto src = sourceFor(s);
    const Region whole{0, 0, 1440, 720};
    for (int interpolator : {kBilin, kSinc32}) {
      const Remapped exact = remapMemory(s, whole, src, interpolator, true, 1, true, pano);
      const Remapped grid = remapMemory(s, whole, src, interpolator, false, 1, true, pano);
      long covered = 0;
      int alphaOff = 0;
      int worst = 0;
      for (int y = 0; y < whole.h; ++y)
        for (int x = 0; x < whole.w; ++x) {
          if (exact.alpha(x, y) != 0) ++covered;
          if (exact.alpha(x, y) != grid.alpha(x, y)) {
            if (!nearUncovered(exact.alpha, x, y)) ++alphaOff;
            continue;
          }
          if (exact.alpha(x, y) == 0) continue;
          for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(exact.image(x, y)[c]) - int(grid.image(x, y)[c])));
        }
      const std::string what = std::string(p.name) + " interpolator " + std::to_string(interpolator);
      EXPECT_GT(covered, 0) << what;
      EXPECT_EQ(0, alphaOff) << what;
      EXPECT_LE(worst, 1) << what;
    }
  }
}

// source = panorama + shift, opted in to the grid.
struct ShiftTransform {
  double shiftX = 0.0;
  double shiftY = 0.0;
  bool mapImageCoordinate(double& sx, double& sy, double x, double y) const {
    sx = x + shiftX;
    sy = y + shiftY;
    return true;
  }
};

}  // namespace

template <>
struct vigra_ext::UsesCoordinateGrid<ShiftTransform> : std::true_type {};

namespace {

// Given the sampler's reach, whole cells beyond it come back unmapped, never a pixel that
// could be sampled; without a reach every pixel is mapped as before.
TEST(CoordinateGrid, CellsBeyondTheReachAreUnmapped) {
  struct Case {
    double shiftX, shiftY;
    int reach;
    int mapped;  // of the 256 pixels of the row
  };
  // A 100 x 100 source, panorama row 7, columns 0 to 255; cells of 32 pixels split into 16
  // and 8 (their spread is too wide for the source), each given up on its own.
  const Case cases[] = {{-400, 0, 2, 0},    {400, 50, 2, 0},     {0, -300, 8, 0},
                        {-400, 0, -1, 256}, {-20, -300, -1, 256}, {-200, 10, 2, 80},
                        {-40, 0, 8, 176}};
  for (const Case& c : cases) {
    ShiftTransform t;
    t.shiftX = c.shiftX;
    t.shiftY = c.shiftY;
    vigra_ext::CoordinateRow<ShiftTransform> row(t, 0, 256, 100, 100, false, c.reach);
    row.map(7);
    int mapped = 0;
    for (int x = 0; x < 256; ++x) {
      if (row.mapped(x)) {
        ++mapped;
        continue;
      }
      const double sx = x + c.shiftX;
      const double sy = 7 + c.shiftY;
      EXPECT_TRUE(sx < -c.reach || sx > 100 + c.reach || sy < -c.reach || sy > 100 + c.reach) << x;
    }
    EXPECT_EQ(c.mapped, mapped) << c.shiftX << "," << c.shiftY << " reach " << c.reach;
  }
}

int worstLevel(const Remapped& a, const Remapped& b) {
  int worst = 0;
  for (int y = 0; y < a.image.height(); ++y)
    for (int x = 0; x < a.image.width(); ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(a.image(x, y)[c]) - int(b.image(x, y)[c])));
  return worst;
}

// The grid is anchored to panorama pixels, so stripes see the same positions; only the
// dither, seeded per stripe, may move a value by one level between thread counts. At one
// thread count memory and cache agree to the bit.
TEST(CoordinateGrid, EveryThreadCountAndTheCacheGiveTheSameResult) {
  for (const Scene& s : scenes()) {
    const auto src = sourceFor(s);
    const Region& region = s.regions.front();
    for (int interpolator : {kBilin, kCubic}) {
      const Remapped one = remapMemory(s, region, src, interpolator, false, 1);
      for (int threads : {1, 2, 3, 8}) {
        const Remapped memory = remapMemory(s, region, src, interpolator, false, threads);
        const Remapped cached = remapCached(s, region, src, interpolator, threads);
        const std::string what = s.name + " interpolator " + std::to_string(interpolator) +
                                 " threads " + std::to_string(threads);
        EXPECT_TRUE(same(one.alpha, memory.alpha)) << what;
        EXPECT_LE(worstLevel(one, memory), threads == 1 ? 0 : 1) << what;
        EXPECT_TRUE(same(memory.alpha, cached.alpha) && same(memory.image, cached.image)) << what;
      }
    }
  }
}

TEST(CoordinateGrid, RowsDoNotDependOnWhereTheStripeStarts) {
  const Scene s = scenes()[1];
  PTools::Transform t;
  t.initPanoToImage(s.photo, panorama());
  vigra_ext::CoordinateRow<PTools::Transform> whole(t, 0, kPanoW, 400, 200, true);
  for (int y = 0; y < 37; ++y) whole.map(y);  // walked from the top, as the first stripe
  vigra_ext::CoordinateRow<PTools::Transform> late(t, 0, kPanoW, 400, 200, true);
  late.map(37);  // a stripe starting inside a cell row
  whole.map(37);
  for (int x = 0; x < kPanoW; ++x) {
    ASSERT_EQ(whole.mapped(x), late.mapped(x)) << x;
    ASSERT_EQ(whole.sourceX(x), late.sourceX(x)) << x;
    ASSERT_EQ(whole.sourceY(x), late.sourceY(x)) << x;
  }
}

}  // namespace
