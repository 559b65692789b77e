// Two overlapping layers of one scene that disagree where a near object stands (it shifts
// between the photos) and where a person walked: the blend shows the object once and whole,
// the person whole once or not at all. The rule the engine's own stitchers keep, the seam
// midway between the layers' own pixels, cuts through both.
#include "kjblend/kjblendmain.h"

#include "platform/run_temp_dir.h"
#include "tests/kjblend/rgba_file.h"

#include <gtest/gtest.h>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = 400, H = 200;
// The first layer covers columns [0, 260), the second [140, 400).
constexpr int kFirstEnd = 260, kSecondStart = 140;

using Pixel = vigra::RGBValue<vigra::UInt8>;

// What a layer sees of something that is not the far scene.
struct Thing {
  const char* name;
  vigra::Rect2D box[2];  // where each layer sees it
  bool ellipse;
  Pixel colour;
  bool contains(int layer, int x, int y) const {
    const vigra::Rect2D& b = box[layer];
    if (!b.contains(vigra::Point2D(x, y))) return false;
    if (!ellipse) return true;
    const double u = (x + 0.5 - b.left()) / b.width() * 2 - 1, v = (y + 0.5 - b.top()) / b.height() * 2 - 1;
    return u * u + v * v <= 1;
  }
};

// A post 24 px wide a metre from the camera, seen 10 px apart; a person who took a step.
const Thing kThings[] = {
    {"post", {vigra::Rect2D(176, 90, 200, 190), vigra::Rect2D(186, 90, 210, 190)}, false, Pixel(60, 40, 30)},
    {"person", {vigra::Rect2D(222, 16, 246, 76), vigra::Rect2D(232, 16, 256, 76)}, true, Pixel(200, 40, 50)},
};

// The far scene, the same in both photos but for the exposure; fine texture everywhere.
Pixel far(int x, int y, int brighter) {
  const double v = 110 + 35 * std::sin(x / 7.0) * std::cos(y / 9.0) + 10 * std::sin(x * 1.7 + y * 2.3);
  const int g = int(std::lround(v)) + brighter;
  return Pixel(vigra::UInt8(g - 10), vigra::UInt8(g + 5), vigra::UInt8(g - 20));
}

Pixel seen(int layer, int x, int y, int brighter) {
  for (const Thing& t : kThings)
    if (t.contains(layer, x, y)) {
      // Its texture moves with it.
      const int stripe = ((x - t.box[layer].left()) / 3) % 2 * 40 + brighter;
      return Pixel(vigra::UInt8(t.colour.red() + stripe), vigra::UInt8(t.colour.green() + stripe),
                   vigra::UInt8(t.colour.blue() + brighter));
    }
  return far(x, y, brighter);
}

void writeLayer(const fs::path& path, int layer, int brighter) {
  vigra::BRGBImage rgb(W, H, Pixel(0, 0, 0));
  vigra::BImage alpha(W, H, vigra::UInt8(0));
  const int x0 = layer == 0 ? 0 : kSecondStart, x1 = layer == 0 ? kFirstEnd : W;
  for (int y = 0; y < H; ++y)
    for (int x = x0; x < x1; ++x) {
      rgb(x, y) = seen(layer, x, y, brighter);
      alpha(x, y) = 255;
    }
  vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(path.c_str()));
}

double distance(const Pixel& a, const Pixel& b) {
  const double r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
  return std::sqrt(r * r + g * g + bl * bl);
}

// The share of the pixels where only this layer saw the thing (layer 0 or 1), or where both
// did (layer 2), that show it as either layer saw it rather than the far scene.
double shown(const rgba_test::RgbaFile& out, const Thing& t, int layer, int brighter) {
  int inside = 0, showing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool first = t.contains(0, x, y), second = t.contains(1, x, y);
      if (layer == 2 ? !(first && second) : !t.contains(layer, x, y) || t.contains(1 - layer, x, y)) continue;
      ++inside;
      const Pixel& p = out.rgb(x, y);
      const double toFar = std::min(distance(p, far(x, y, 0)), distance(p, far(x, y, brighter)));
      double toThing = 1e9;
      if (first) toThing = distance(p, seen(0, x, y, 0));
      if (second) toThing = std::min(toThing, distance(p, seen(1, x, y, brighter)));
      showing += toThing < toFar;
    }
  return double(showing) / inside;
}

// What the blend made of a thing: how many whole copies, and whether one was cut.
struct Seen {
  int whole = 0;
  bool cut = false;
};

Seen look(const rgba_test::RgbaFile& out, const Thing& t, int brighter) {
  Seen s;
  const auto partly = [](double share) { return share > 0.03 && share < 0.97; };
  const double shared = shown(out, t, 2, brighter);
  s.cut = partly(shared);
  for (int layer = 0; layer < 2; ++layer) {
    const double alone = shown(out, t, layer, brighter);
    s.cut = s.cut || partly(alone) || (alone >= 0.97 && shared <= 0.03);
    s.whole += alone >= 0.97 && shared >= 0.97;
  }
  return s;
}

class SeamPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = platform::runTempDir() / "seam_placement";
    fs::create_directories(dir);
  }
  rgba_test::RgbaFile blend(int brighter, bool nearestFeature) {
    const std::string tag = std::to_string(brighter) + (nearestFeature ? "n" : "c");
    std::vector<std::string> names;
    for (int layer = 0; layer < 2; ++layer) {
      names.push_back((dir / ("layer" + std::to_string(layer) + "_" + tag + ".tif")).string());
      writeLayer(names.back(), layer, layer == 1 ? brighter : 0);
    }
    std::vector<const char*> argv;
    for (const auto& n : names) argv.push_back(n.c_str());
    KjblendOptions options{};
    options.nearestFeatureSeams = nearestFeature;
    const fs::path out = dir / ("out_" + tag + ".tif");
    EXPECT_NE(0, kjblendmainex(1, out.c_str(), argv.data(), int(argv.size()), 0, 0, 100, nullptr, 500, &options))
        << kjblendlasterror();
    return rgba_test::readRgba(out.string());
  }
  fs::path dir;
};

TEST_F(SeamPlacement, WhatTheLayersDisagreeOnFallsWhollyOnOneSide) {
  for (int brighter : {0, 12}) {
    SCOPED_TRACE("second layer brighter by " + std::to_string(brighter));
    const rgba_test::RgbaFile out = blend(brighter, false);
    for (const Thing& t : kThings) {
      SCOPED_TRACE(t.name);
      const Seen s = look(out, t, brighter);
      EXPECT_FALSE(s.cut);
      // The post's copies overlap: one whole copy hides the other. The person may be gone.
      if (std::string(t.name) == "post") EXPECT_EQ(1, s.whole);
      else EXPECT_LE(s.whole, 1);
    }
  }
}

TEST_F(SeamPlacement, TheNearestFeatureRuleStaysAtHand) {
  const rgba_test::RgbaFile out = blend(0, true);
  // The midway seam at column 200 shows the post's left half from one photo and its right half
  // from the other: twice, or cut.
  const Seen post = look(out, kThings[0], 0);
  EXPECT_TRUE(post.cut || post.whole != 1);
}

}  // namespace
