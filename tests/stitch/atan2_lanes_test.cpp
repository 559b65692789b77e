// The four-lane atan2 of the detector's gradients against the library's atan2f, bit for bit:
// the orientations feed the descriptors, so one differing bit can move a key point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "stitch/zsift/Atan2Float4.h"

#include "float_bits_support.h"

namespace {

using float_bits::bits;
using float_bits::fromBits;

// Compares every lane; gives the number of lanes that differ and reports the first few.
int differences(const std::vector<float>& ys, const std::vector<float>& xs) {
  int bad = 0;
  for (std::size_t i = 0; i + 4 <= ys.size(); i += 4) {
    const zsift::Float4 y = zsift::load4(&ys[i]);
    const zsift::Float4 x = zsift::load4(&xs[i]);
    const zsift::Float4 got = zsift::atan2Float4(y, x);
    for (int k = 0; k < 4; ++k) {
      const float want = std::atan2(ys[i + k], xs[i + k]);
      if (std::isnan(want) && std::isnan(got[k])) continue;
      if (bits(want) != bits(got[k])) {
        if (++bad <= 5)
          ADD_FAILURE() << "atan2(" << std::hexfloat << ys[i + k] << ", " << xs[i + k]
                        << ") is " << want << ", the lanes give " << got[k];
      }
    }
  }
  return bad;
}

TEST(Atan2Lanes, SpecialValuesInEveryLaneMix) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.f,    -0.f,   1.f,     -1.f,   inf,      -inf,    nan,
                          1e-30f, -1e-30f, 1e30f,  -1e30f, 2.f,      0.5f,    1e-45f,
                          0.4375f, 0.6875f, 1.1875f, 2.4375f, 3e-9f, 33554432.f, -7.25f};
  std::vector<float> ys, xs;
  for (float y : values)
    for (float x : values) {
      ys.push_back(y);
      xs.push_back(x);
    }
  // Each pair beside others of other kinds: the lanes of one vector take different roads.
  std::mt19937 rng(5489);
  std::vector<float> ys2 = ys, xs2 = xs;
  std::shuffle(ys2.begin(), ys2.end(), rng);
  std::shuffle(xs2.begin(), xs2.end(), rng);
  ys.insert(ys.end(), ys2.begin(), ys2.end());
  xs.insert(xs.end(), xs2.begin(), xs2.end());
  while (ys.size() % 4) {
    ys.push_back(1.f);
    xs.push_back(1.f);
  }
  EXPECT_EQ(0, differences(ys, xs));
}

TEST(Atan2Lanes, GradientRangeAndAnyBitPatterns) {
  std::mt19937 rng(5489);
  std::uniform_real_distribution<float> grey(-510.f, 510.f);
  std::vector<float> ys, xs;
  constexpr int kPairs = 1 << 20;
  for (int i = 0; i < kPairs; ++i) {
    ys.push_back(grey(rng));
    xs.push_back(grey(rng));
  }
  // Whole-number differences (flat and stepped regions) and every bit pattern.
  for (int i = 0; i < kPairs; ++i) {
    ys.push_back(static_cast<float>(static_cast<int>(grey(rng))));
    xs.push_back(static_cast<float>(static_cast<int>(grey(rng)) % 4));
  }
  for (int i = 0; i < kPairs; ++i) {
    ys.push_back(fromBits(rng()));
    xs.push_back(fromBits(rng()));
  }
  EXPECT_EQ(0, differences(ys, xs));
}

TEST(Atan2Lanes, EveryRatioExponentAgainstOne) {
  // y / x sweeps the reduction ranges and both shortcuts at every fourth float exponent step.
  std::vector<float> ys, xs;
  for (std::uint32_t b = 0; b < 0x7f800000u; b += 4099) {
    for (float sign : {1.f, -1.f}) {
      ys.push_back(sign * fromBits(b));
      xs.push_back(0.75f);
      ys.push_back(-1.25f);
      xs.push_back(sign * fromBits(b));
    }
  }
  EXPECT_EQ(0, differences(ys, xs));
}

}  // namespace
