// Two overlapping layers of one scene that disagree somewhere in the overlap: a person who
// stands at one place in one photo and at another in the other, a block that one photo shows
// and the other lacks, a cloudy sky that drifted between the photos, a mark of each camera near
// its photo's edge. The blend shows each place as one photo or the other at every scale: no
// half-transparent copy, no blurred ghost of what one photo alone shows, no doubled cloud edge;
// the person once at most, the marks not at all. A brightness step between the photos still
// becomes a ramp across the overlap, around what they disagree on too.
#include "kjblend/kjblendmain.h"

#include "platform/run_temp_dir.h"
#include "tests/kjblend/rgba_file.h"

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

constexpr int W = 400, H = 200;
// The first layer covers columns [0, 260), the second [140, 400).
constexpr int kFirstEnd = 260, kSecondStart = 140;

using Pixel = vigra::RGBValue<vigra::UInt8>;

Pixel grey(double v, int brighter) {
  const int g = int(std::lround(v)) + brighter;
  return Pixel(vigra::UInt8(std::clamp(g - 10, 0, 255)), vigra::UInt8(std::clamp(g + 5, 0, 255)),
               vigra::UInt8(std::clamp(g - 20, 0, 255)));
}

// The far scene, the same in both photos: fine texture everywhere.
double far(int x, int y) { return 110 + 35 * std::sin(x / 7.0) * std::cos(y / 9.0) + 10 * std::sin(x * 1.7 + y * 2.3); }

// Something only one photo shows at a place: an ellipse or a block, striped as clothes are.
struct Thing {
  vigra::Rect2D box;
  bool ellipse;
  Pixel colour;
  bool contains(int x, int y) const {
    if (!box.contains(vigra::Point2D(x, y))) return false;
    if (!ellipse) return true;
    const double u = (x + 0.5 - box.left()) / box.width() * 2 - 1, v = (y + 0.5 - box.top()) / box.height() * 2 - 1;
    return u * u + v * v <= 1;
  }
  Pixel at(int x, int y, int brighter) const {
    const int stripe = ((x - box.left()) / 3 + (y - box.top()) / 5) % 2 * 40 + brighter;
    return Pixel(vigra::UInt8(std::min(255, colour.red() + stripe)), vigra::UInt8(std::min(255, colour.green() + stripe)),
                 vigra::UInt8(std::min(255, colour.blue() + brighter)));
  }
};

struct Case {
  const char* name;
  std::vector<Thing> things[2];  // what each layer shows alone
  int skyShift;                  // columns the sky moved by in the second layer (0: no sky)
  int mostShown;                 // of the things, at most this many whole (-1: any)
};

const Pixel kRed(190, 40, 50), kDark(40, 30, 25);

const Case kCases[] = {
    {"a person at two places", {{{vigra::Rect2D(156, 30, 182, 100), true, kRed}}, {{vigra::Rect2D(214, 96, 240, 166), true, kRed}}}, 0, 1},
    {"a block one layer lacks", {{{vigra::Rect2D(168, 50, 232, 140), false, kDark}}, {}}, 0, -1},
    {"a sky that drifted", {{}, {}}, 20, -1},
    // A mark of each camera near its photo's edge: both go.
    {"marks near the photos' edges",
     {{{vigra::Rect2D(236, 150, 256, 166), false, kRed}}, {{vigra::Rect2D(144, 150, 164, 166), false, kRed}}}, 0, 0},
    // Each reaches into a photo's own pixels: only a seam that keeps both keeps them whole.
    {"two people at the overlap's edges",
     {{{vigra::Rect2D(126, 60, 152, 130), true, kRed}}, {{vigra::Rect2D(248, 70, 274, 140), true, kRed}}}, 0, -1},
};

// Clouds over the upper third: bright where a smooth pattern is high, the sky blue elsewhere.
bool inSky(int y) { return y < H / 3; }
Pixel sky(int x, int y, int brighter) {
  const double c = std::sin(x / 23.0) * std::cos(y / 9.0) + 0.5 * std::sin(x / 11.0 + y / 17.0);
  const int b = brighter;
  return c > 0.3 ? Pixel(vigra::UInt8(225 + b / 2), vigra::UInt8(228 + b / 2), vigra::UInt8(232 + b / 2))
                 : Pixel(vigra::UInt8(90 + b), vigra::UInt8(140 + b), vigra::UInt8(210 + b));
}

Pixel seen(const Case& c, int layer, int x, int y, int brighter) {
  for (const Thing& t : c.things[layer])
    if (t.contains(x, y)) return t.at(x, y, brighter);
  if (c.skyShift && inSky(y)) return sky(x - layer * c.skyShift, y, brighter);
  return grey(far(x, y), brighter);
}

int sum(const Pixel& a, const Pixel& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class CoarseBands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = platform::runTempDir() / "coarse_bands";
    fs::create_directories(dir);
  }
  // The second layer brighter by `brighter` levels, then by the factor gain.
  rgba_test::RgbaFile blend(const Case& c, int brighter, bool crossFadeAll, double gain = 1.0) {
    const std::string tag = std::to_string(&c - kCases) + "_" + std::to_string(brighter) + "_" +
                            std::to_string(int(gain * 100)) + (crossFadeAll ? "x" : "");
    std::vector<std::string> names;
    for (int layer = 0; layer < 2; ++layer) {
      names.push_back((dir / ("layer" + std::to_string(layer) + "_" + tag + ".tif")).string());
      vigra::BRGBImage rgb(W, H, Pixel(0, 0, 0));
      vigra::BImage alpha(W, H, vigra::UInt8(0));
      const int x0 = layer == 0 ? 0 : kSecondStart, x1 = layer == 0 ? kFirstEnd : W;
      for (int y = 0; y < H; ++y)
        for (int x = x0; x < x1; ++x) {
          const Pixel p = seen(c, layer, x, y, layer == 1 ? brighter : 0);
          const auto scaled = [&](int v) { return vigra::UInt8(std::clamp(int(std::lround(v * (layer == 1 ? gain : 1.0))), 0, 255)); };
          rgb(x, y) = Pixel(scaled(p.red()), scaled(p.green()), scaled(p.blue()));
          alpha(x, y) = 255;
        }
      vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(names.back().c_str()));
    }
    std::vector<const char*> argv;
    for (const auto& n : names) argv.push_back(n.c_str());
    KjblendOptions options{};
    options.crossFadeAllLowFrequencies = crossFadeAll;
    const fs::path out = dir / ("out_" + tag + ".tif");
    EXPECT_NE(0, kjblendmainex(1, out.c_str(), argv.data(), int(argv.size()), 0, 0, 100, nullptr, 500, &options))
        << kjblendlasterror();
    return rgba_test::readRgba(out.string());
  }
  fs::path dir;
};

// Of the overlap's pixels where the photos differ much, the share that shows neither: a mix of
// the two, as a half-transparent person, a blurred ghost or a doubled edge is. A brightness step
// of `brighter` a channel may shift either photo's pixel by up to three times it.
double mixedShare(const Case& c, const rgba_test::RgbaFile& out, int brighter) {
  int disagree = 0, mixed = 0;
  for (int y = 0; y < H; ++y)
    for (int x = kSecondStart; x < kFirstEnd; ++x) {
      const Pixel a = seen(c, 0, x, y, 0), b = seen(c, 1, x, y, brighter);
      const int d = sum(a, b);
      if (d < 90) continue;
      ++disagree;
      const Pixel& p = out.rgb(x, y);
      mixed += std::min(sum(p, a), sum(p, b)) > 0.2 * d + 3 * brighter;
    }
  return disagree ? double(mixed) / disagree : 0;
}

// How many of the things are shown, each wholly; false in cut when one is partly shown.
int shownWhole(const Case& c, const rgba_test::RgbaFile& out, int brighter, bool& cut) {
  int whole = 0;
  for (int layer = 0; layer < 2; ++layer)
    for (const Thing& t : c.things[layer]) {
      int inside = 0, showing = 0;
      for (int y = t.box.top(); y < t.box.bottom(); ++y)
        for (int x = t.box.left(); x < t.box.right(); ++x) {
          if (!t.contains(x, y)) continue;
          ++inside;
          const Pixel& p = out.rgb(x, y);
          const Pixel thing = t.at(x, y, layer == 1 ? brighter : 0), behind = seen(c, 1 - layer, x, y, layer == 0 ? brighter : 0);
          showing += sum(p, thing) < sum(p, behind);
        }
      const double share = double(showing) / inside;
      cut = cut || (share > 0.03 && share < 0.97);
      whole += share >= 0.97;
    }
  return whole;
}

TEST_F(CoarseBands, WhatOnePhotoShowsAloneIsShownOnceOrNotAtAllAtEveryScale) {
  for (const Case& c : kCases) {
    for (int brighter : {0, 12}) {
      SCOPED_TRACE(std::string(c.name) + ", the second layer brighter by " + std::to_string(brighter));
      const rgba_test::RgbaFile out = blend(c, brighter, false);
      EXPECT_LE(mixedShare(c, out, brighter), 0.02) << "pixels show a mix of the photos";
      bool cut = false;
      const int whole = shownWhole(c, out, brighter, cut);
      EXPECT_FALSE(cut) << "a thing is partly shown";
      if (c.mostShown >= 0) {
        EXPECT_LE(whole, c.mostShown) << "shown too often";
      }
    }
  }
}

// The switch gives back the cross-fade of the low frequencies over the whole overlap, which
// shows a blurred copy of the block that one photo lacks.
TEST_F(CoarseBands, TheWholeOverlapCrossFadeStaysAtHand) {
  const Case& block = kCases[1];
  EXPECT_GT(mixedShare(block, blend(block, 0, true), 0), 0.2);
}

// Photos that differ only by their exposure, a factor over a textured scene: nothing is left
// out, and the blend is the whole-overlap cross-fade's.
TEST_F(CoarseBands, WhereThePhotosDifferOnlyInExposureTheBlendIsTheCrossFade) {
  const Case plain{"a textured scene", {{}, {}}, 0, -1};
  for (double gain : {1.15, 1.4}) {
    SCOPED_TRACE("the second photo brighter by a factor of " + std::to_string(gain));
    const rgba_test::RgbaFile out = blend(plain, 0, false, gain), faded = blend(plain, 0, true, gain);
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) worst = std::max(worst, sum(out.rgb(x, y), faded.rgb(x, y)));
    EXPECT_LE(worst, 3);
  }
}

// A brightness step across the overlap, around the person: away from the things, each column's
// mean offset from the first photo rises from 0 to the step in small steps, as without them.
TEST_F(CoarseBands, ABrightnessStepStillRampsAroundWhatTheyDisagreeOn) {
  constexpr int kStep = 12;
  const Case& person = kCases[0];
  const rgba_test::RgbaFile out = blend(person, kStep, false);
  double last = 0, worst = 0;
  for (int x = kSecondStart - 4; x < kFirstEnd + 4; ++x) {
    double offset = 0;
    int rows = 0;
    for (int y = 0; y < H; ++y) {
      bool near = false;
      for (int layer = 0; layer < 2; ++layer)
        for (const Thing& t : person.things[layer]) {
          vigra::Rect2D around = t.box;
          around.addBorder(24);
          near = near || around.contains(vigra::Point2D(x, y));
        }
      if (near) continue;
      const Pixel& p = out.rgb(x, y);
      const Pixel a = seen(person, 0, x, y, 0);
      offset += (int(p.red()) - a.red() + int(p.green()) - a.green() + int(p.blue()) - a.blue()) / 3.0;
      ++rows;
    }
    offset /= rows;
    if (x > kSecondStart - 4) worst = std::max(worst, std::fabs(offset - last));
    last = offset;
  }
  EXPECT_NEAR(last, kStep, 0.5) << "the second photo's own pixels keep its brightness";
  // A ramp of 12 over 120 columns rises a level every ten columns; a cut would jump by half the
  // step.
  EXPECT_LE(worst, 1.5);
}

}  // namespace
