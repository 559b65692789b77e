// Orientation histogram peaks and the descriptor's layout and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "stitch/zsift/SiftDetector.h"

namespace {

using zsift::SiftDetector;
using zsift::SiftFeature;
using zsift::SiftImage;

constexpr float kPi = 3.1415927f;

// The histogram has 36 bins of 10 degrees starting at -180, so bin 5 is centred on -125 degrees,
// bin 25 on 75 and bin 35 on 175.
float binCentre(int bin) { return ((bin + 0.5f) * 10.f - 180.f) * kPi / 180.f; }

// A magnitude and an orientation picture of equal size, filled by formula, which stand in for real
// gradients. The default size of 41 puts pixel 20 in the exact middle, with 20 pixels on either
// side.
struct Field {
  explicit Field(int size = 41) : mag(det.NewImage(size, size)), ori(det.NewImage(size, size)) {}
  // Sets magnitude and orientation of every pixel from f(row, col) -> {m, phi}.
  void fill(const std::function<std::pair<float, float>(int, int)>& f) {
    for (int r = 0; r < mag->rows; ++r)
      for (int c = 0; c < mag->cols; ++c) {
        const auto [m, phi] = f(r, c);
        mag->at(r, c) = m;
        ori->at(r, c) = phi;
      }
  }
  std::vector<float> orientations(float y, float x, float sigma = 2.f) {
    std::vector<float> out;
    // The factor of 1 leaves positions unscaled, so each record must return the very y and x
    // passed in. The null pointer starts an empty list.
    SiftFeature* f = det.AssignOrientations(*mag, *ori, 1, sigma, y, x, nullptr);
    while (f) {
      EXPECT_EQ(f->row, y);
      EXPECT_EQ(f->col, x);
      out.push_back(f->orientation);
      // The link has to be read before the record is deleted.
      SiftFeature* next = f->next;
      delete f;  // records handed out are the caller's to free
      f = next;
    }
    return out;
  }
  // Must stay declared before the two pictures: members are initialised in declaration order, and
  // both pictures are requested from the detector.
  SiftDetector det;
  SiftImage* mag;
  SiftImage* ori;
};

TEST(KeypointDescriptor, SecondPeakNeedsEightyPercent) {
  // Left of the centre column one direction, right of it another, weaker by the ratio.
  struct Case {
    // Strength of the right half relative to the left; 0.85 and 0.79 lie on either side of the 0.8
    // limit.
    float ratio;
    std::size_t records;
  } cases[] = {{1.0f, 2}, {0.85f, 2}, {0.79f, 1}};
  for (const Case& k : cases) {
    Field field;
    field.fill([&](int, int c) {
      if (c < 20) return std::make_pair(1.f, binCentre(5));
      if (c > 20) return std::make_pair(k.ratio, binCentre(25));
      return std::make_pair(0.f, 0.f);
    });
    const auto thetas = field.orientations(20, 20);
    ASSERT_EQ(thetas.size(), k.records) << k.ratio;
    // New records are linked in front of earlier ones, so the first one made is at the back of the
    // list.
    EXPECT_NEAR(thetas.back(), binCentre(5), 1e-4);  // the strongest direction comes first
    if (k.records == 2) {
      EXPECT_NEAR(thetas.front(), binCentre(25), 1e-4);
    }
  }
}

TEST(KeypointDescriptor, FlatTopGivesNoOrientation) {
  Field field;
  // Neighbouring bins 5 and 6 receive equal weight, so neither rises above both of its neighbours
  // and no peak exists.
  field.fill([](int, int c) {
    if (c == 20) return std::make_pair(0.f, 0.f);
    return std::make_pair(1.f, binCentre(c < 20 ? 5 : 6));
  });
  EXPECT_TRUE(field.orientations(20, 20).empty());
}

TEST(KeypointDescriptor, OrientationOfPiFallsIntoTheLastBin) {
  Field field;
  // Pi lies 360 degrees above the start of the histogram, which computes to bin 36, one past the
  // end. It must count in bin 35, not wrap round to bin 0.
  field.fill([](int, int) { return std::make_pair(1.f, kPi); });
  const auto thetas = field.orientations(20, 20);
  ASSERT_EQ(thetas.size(), 1u);
  EXPECT_NEAR(thetas[0], binCentre(35), 1e-4);
}

TEST(KeypointDescriptor, LastTwoRowsAndColumnsDoNotVote) {
  Field field(30);
  field.fill([](int r, int c) {
    if (r >= 28 || c >= 28) return std::make_pair(5.f, binCentre(3));
    return std::make_pair(0.f, 0.f);
  });
  // The strong pixels of rows and columns 28 and 29 lie right beside this point, so any vote from
  // them would produce an orientation.
  EXPECT_TRUE(field.orientations(27, 27, 1.f).empty());
  // Row 27 is the last that may vote, and this single weak pixel then decides the result alone.
  field.mag->at(27, 26) = 1.f;
  field.ori->at(27, 26) = binCentre(30);
  const auto thetas = field.orientations(27, 27, 1.f);
  ASSERT_EQ(thetas.size(), 1u);
  EXPECT_NEAR(thetas[0], binCentre(30), 1e-4);
}

// Runs the descriptor on a uniform field and returns the orientation bins that got weight.
std::vector<int> descriptorBins(float fieldOrientation, float theta, SiftFeature& f) {
  Field field;
  field.fill([&](int, int) { return std::make_pair(1.f, fieldOrientation); });
  f.orientation = theta;
  EXPECT_TRUE(SiftDetector::ComputeDescriptor(f, *field.mag, *field.ori, 2.f, 20.3f, 19.8f));
  std::vector<int> bins;
  // The 128 values are 16 cells of 8 orientation bins, so i % 8 is the bin whatever the cell.
  for (int i = 0; i < 128; ++i)
    if (f.descriptor[i] != 0.f && std::find(bins.begin(), bins.end(), i % 8) == bins.end())
      bins.push_back(i % 8);
  return bins;
}

TEST(KeypointDescriptor, GradientsAreBinnedRelativeToTheKeyPoint) {
  // The bin is the field's angle minus theta, brought into one turn and divided by 45 degrees: 0 -
  // 90 becomes 270, which is bin 6. A full turn gives 8 and must wrap to bin 0.
  struct Case {
    const char* name;
    float field, theta;
    int bin;
  } cases[] = {
      {"same direction", 0.3f, 0.3f, 0},
      {"a quarter turn back", 0.f, kPi / 2, 6},
      {"exactly a full turn", kPi, -kPi, 0},
  };
  for (const Case& k : cases) {
    SiftFeature f;
    EXPECT_EQ(descriptorBins(k.field, k.theta, f), std::vector<int>{k.bin}) << k.name;
    double norm = 0;
    for (float v : f.descriptor) norm += v * v;
    EXPECT_NEAR(norm, 1.0, 1e-5) << k.name;
    // All 16 cells carry weight; the larger central ones are clipped to one value.
    int cells = 0;
    float largest = 0;
    for (int c = 0; c < 16; ++c) {
      cells += f.descriptor[c * 8 + k.bin] > 0;
      largest = std::max(largest, f.descriptor[c * 8 + k.bin]);
    }
    int clipped = 0;
    // Exact comparison works here because clipped values are equal and the final scaling
    // multiplies them by the same factor.
    for (int c = 0; c < 16; ++c) clipped += f.descriptor[c * 8 + k.bin] == largest;
    EXPECT_EQ(cells, 16) << k.name;
    EXPECT_GE(clipped, 4) << k.name;
  }
}

TEST(KeypointDescriptor, NoGradientMeansNoRecord) {
  Field field;
  field.fill([](int, int) { return std::make_pair(0.f, 0.f); });
  SiftFeature f;
  EXPECT_FALSE(SiftDetector::ComputeDescriptor(f, *field.mag, *field.ori, 2.f, 20, 20));
  SiftFeature head;
  // Null means that no record was made; it is not the list passed in, so a caller must hold on to
  // its own head.
  EXPECT_EQ(field.det.NewFeature(*field.mag, *field.ori, 2, 2.f, 20, 20, 0.f, &head), nullptr);
}

TEST(KeypointDescriptor, RecordsScaleToTheInputImage) {
  Field field;
  field.fill([](int, int) { return std::make_pair(1.f, 0.5f); });
  SiftFeature head;
  // The factor 4 multiplies position and scale alike: 20.5 becomes 82, 19.25 becomes 77 and 2
  // becomes 8.
  const SiftFeature* f = field.det.NewFeature(*field.mag, *field.ori, 4, 2.f, 20.5f, 19.25f,
                                              0.5f, &head);
  ASSERT_NE(f, nullptr);
  // Only the new record is owned here; the head it links to lives on the stack and must not be
  // deleted.
  const std::unique_ptr<const SiftFeature> record(f);  // the caller's to free
  EXPECT_EQ(f->row, 82.f);
  EXPECT_EQ(f->col, 77.f);
  EXPECT_EQ(f->scale, 8.f);
  EXPECT_EQ(f->next, &head);
}

}  // namespace
