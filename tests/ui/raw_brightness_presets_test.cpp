/*
 * Pins two lookups behind the RAW import: the factor a brightness slider value turns into, and the
 * white balance presets offered for a camera. Both are called directly with plain values, so no
 * image or converter is needed. The preset checks work from two sides, the filtered list for a
 * make and model and the full table it is compared with.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ui/raw/RawBrightness.h"
#include "ui/raw/WhiteBalancePresets.h"

namespace {

// Below zero the values follow 1 + v / 5, above it 1 + 1.8 * v: -2.5 gives 0.5 and 0.5 gives 1.9.
// At -5.0 the first formula would give 0, so the floor of 0.02 applies.
TEST(RawBrightness, FactorsOfTheSlider) {
  const struct {
    double v, factor;
  } cases[] = {{-5.0, 0.02}, {-4.9, 0.02}, {-2.5, 0.5}, {-0.1, 0.98}, {0.0, 1.0},
               {0.1, 1.18},  {0.5, 1.9},   {5.0, 10.0}};
  for (const auto& c : cases) EXPECT_NEAR(c.factor, rawBrightness(c.v), 1e-12) << c.v;
}

TEST(RawBrightness, RisesOverTheSliderAndNeverReachesZero) {
  // Slider positions -50 .. 50; -5.0 and -4.9 share the floor, every other step is brighter.
  double previous = rawBrightness(-5.0);
  EXPECT_GT(previous, 0.0);
  // Counting in whole positions and dividing by ten keeps rounding errors from adding up over a
  // hundred steps.
  for (int pos = -49; pos <= 50; ++pos) {
    double f = rawBrightness(pos / 10.0);
    if (pos == -49)
      EXPECT_GE(f, previous);
    else
      EXPECT_GT(f, previous) << pos;
    previous = f;
  }
}

// Keeps the order of the list, so comparing names also checks that "As Shot" and "Auto" come
// first.
std::vector<std::string> names(const std::vector<WhiteBalancePreset>& list) {
  std::vector<std::string> n;
  for (const auto& p : list) n.push_back(p.name);
  return n;
}

TEST(WhiteBalancePresets, CameraMatching) {
  using V = std::vector<std::string>;
  const struct {
    const char* make;
    const char* model;
    V expected;
  } cases[] = {
      {"NIKON", "D70", {"As Shot", "Auto", "Incandescent"}},
      {"Nikon", "D70", {"As Shot", "Auto", "Incandescent"}},  // the converter's spelling
      {"NIKON CORPORATION", " D70 ", {"As Shot", "Auto", "Incandescent"}},
      {"LEICA", "R8 - Digital Back DMR", {"As Shot", "Auto", "3300K"}},
      {"Leica", "R8 - Digital Back DMR", {"As Shot", "Auto", "3300K"}},
      {"Nikon", "d70", {"As Shot", "Auto"}},      // models are exact
      {"Nikon", "D700", {"As Shot", "Auto"}},
      {"OLYMPUS", "C5050Z", {"As Shot", "Auto"}},  // only a fine-tuned row
      {"SONY", "DSLR-A900", {"As Shot", "Auto"}},
      {"ACME", "D70", {"As Shot", "Auto"}},
      {"", "", {"As Shot", "Auto"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, names(whiteBalancePresets(c.make, c.model)))
        << c.make << " / " << c.model;
}

TEST(WhiteBalancePresets, PresetCarriesItsPlainMultipliers) {
  auto list = whiteBalancePresets("Nikon", "D70");
  // Stops the test here if the preset is absent, since index 2 is read next.
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(0, list[2].tuning);
  EXPECT_DOUBLE_EQ(1.34375, list[2].multipliers[0]);
  EXPECT_DOUBLE_EQ(1.0, list[2].multipliers[1]);
  EXPECT_DOUBLE_EQ(2.816406, list[2].multipliers[2]);
  EXPECT_DOUBLE_EQ(0.0, list[2].multipliers[3]);

  const auto& table = whiteBalancePresetTable();
  ASSERT_GE(table.size(), 7u);
  EXPECT_STREQ("PowerShot A630", table.front().model);
  EXPECT_DOUBLE_EQ(1.831422, table.front().multipliers[0]);
  EXPECT_STREQ("DSLR-A900", table.back().model);
  // This row has a non-zero tuning, and CameraMatching expects no named preset for its model.
  EXPECT_EQ(3, table.back().tuning);
  for (const auto& p : table) EXPECT_EQ(0.0, p.multipliers[3]) << p.model;
}

}  // namespace
