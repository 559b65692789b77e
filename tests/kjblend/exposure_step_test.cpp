// Flat layers whose brightness differs by a factor of two, as neighbouring photos taken with
// auto-exposure do: the blend turns each step into a ramp across the overlap, also where the
// overlap is thin, and as wide as the overlap where it is wide; pixels that one layer covers
// alone keep its value.
#include "kjblend/kjblendmain.h"

#include "platform/run_temp_dir.h"

#include <gtest/gtest.h>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = 700, H = 200;

struct Canvas {
  int width = W, height = H;
};

// A layer's columns in row y: [left(y), right(y)).
struct FlatLayer {
  float value;
  std::function<int(int)> left, right;
  bool covers(int x, int y) const { return x >= left(y) && x < right(y); }
};

// Real samples, so that the profile shows the blend and not the rounding to 8 bits.
void writeLayer(const std::string& path, const FlatLayer& l, Canvas canvas) {
  vigra::FRGBImage rgb(canvas.width, canvas.height, vigra::RGBValue<float>(0.f));
  vigra::FImage alpha(canvas.width, canvas.height, 0.f);
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if (l.covers(x, y)) {
        rgb(x, y) = vigra::RGBValue<float>(l.value);
        alpha(x, y) = 1.f;
      }
  vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(path.c_str()));
}

// From `from` at the top to `to` at the bottom.
std::function<int(int)> slant(int from, int to) {
  return [from, to](int y) { return from + (to - from) * y / (H - 1); };
}
std::function<int(int)> at(int x) {
  return [x](int) { return x; };
}

struct Case {
  const char* name;
  std::vector<FlatLayer> layers;
};

// Overlaps 240 pixels wide at one end and 40 at the other: the step must fit into both.
const Case kCases[] = {
    {"two layers, the overlap thin at the bottom", {{0.2f, at(0), at(300)}, {0.4f, slant(60, 260), at(W)}}},
    {"two layers, the overlap thin at the top", {{0.2f, at(0), at(300)}, {0.4f, slant(260, 60), at(W)}}},
    {"three layers, thin at opposite ends",
     {{0.2f, at(0), at(300)}, {0.4f, slant(60, 260), at(600)}, {0.8f, slant(560, 360), at(W)}}},
    {"three layers, the third met first",
     {{0.8f, slant(560, 360), at(W)}, {0.2f, at(0), at(300)}, {0.4f, slant(60, 260), at(600)}}},
};

// The layers blended by the blender's entry, as the stitch jobs call it; false when it fails.
bool blend(const std::vector<FlatLayer>& layers, Canvas canvas, vigra::FRGBImage& rgb) {
  const fs::path dir = platform::runTempDir() / "exposure_step";
  fs::create_directories(dir);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    names.push_back((dir / ("pano" + std::to_string(i) + ".tif")).string());
    writeLayer(names.back(), layers[i], canvas);
  }
  std::vector<const char*> argv;
  for (const auto& n : names) argv.push_back(n.c_str());
  const fs::path out = dir / "out.tif";
  if (!kjblendmain(1, out.c_str(), argv.data(), int(argv.size()), 0, 70, 100, nullptr, 500)) return false;
  vigra::ImageImportInfo info(out.c_str());
  rgb.resize(info.size());
  vigra::FImage alpha(info.size());
  vigra::importImageAlpha(info, destImage(rgb), destImage(alpha));
  return true;
}

TEST(KjBlendExposureStep, StepsBecomeRampsAcrossEveryOverlap) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    vigra::FRGBImage rgb;
    ASSERT_TRUE(blend(c.layers, Canvas(), rgb));

    // A step of 0.2 (or 0.4) over an overlap 40 pixels wide changes 2.5 % of it per pixel.
    // Bound: neighbours differ by at most 4 % of the step they lie in; a hard seam would
    // jump by half of it or more.
    double worst = 0;
    int worstX = 0, worstY = 0, exclusiveWrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float v = rgb(x, y).red();
        int coverCount = 0;
        float own = 0;
        for (const FlatLayer& l : c.layers)
          if (l.covers(x, y)) {
            ++coverCount;
            own = l.value;
          }
        if (coverCount == 1 && v != own) ++exclusiveWrong;
        for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
          if (nx >= W || ny >= H) continue;
          const float n = rgb(nx, ny).red();
          const double change = std::fabs(n - v) / std::min(v, n);  // the step is as large as the darker side
          if (change > worst) {
            worst = change;
            worstX = x;
            worstY = y;
          }
        }
      }
    EXPECT_EQ(0, exclusiveWrong) << "pixels one layer covers alone keep its value";
    EXPECT_LE(worst, 0.04) << "at " << worstX << "," << worstY;
  }
}

// Two layers a factor of 2 apart side by side, overlapping by the case's width all the way
// down: the ideal is the difference spread evenly across the overlap. A ramp bounded by a
// width of its own, not the overlap's, crosses a wide overlap in steps several times as large.
TEST(KjBlendExposureStep, TheRampSpansTheWholeOverlap) {
  constexpr float kDark = 0.2f, kBright = 0.4f;
  for (const int overlap : {40, 240, 1000}) {
    SCOPED_TRACE("overlap " + std::to_string(overlap));
    const Canvas canvas{overlap + 400, 300};
    const int end = 200 + overlap;  // the dark layer's last column + 1; the bright one starts at 200
    const std::vector<FlatLayer> layers{{kDark, at(0), at(end)}, {kBright, at(200), at(canvas.width)}};
    vigra::FRGBImage rgb;
    ASSERT_TRUE(blend(layers, canvas, rgb));
    const double ideal = (kBright - kDark) / overlap;
    double worst = 0;
    int worstX = 0, worstY = 0, exclusiveWrong = 0;
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x) {
        const float v = rgb(x, y).red();
        if ((x < 200 && v != kDark) || (x >= end && v != kBright)) ++exclusiveWrong;
        for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
          if (nx >= canvas.width || ny >= canvas.height) continue;
          const double step = std::fabs(rgb(nx, ny).red() - v);
          if (step > worst) {
            worst = step;
            worstX = x;
            worstY = y;
          }
        }
      }
    EXPECT_EQ(0, exclusiveWrong) << "pixels one layer covers alone keep its value";
    EXPECT_LE(worst, 1.25 * ideal) << "the ideal step is " << ideal << "; the largest at " << worstX << "," << worstY;
  }
}

}  // namespace
