// Scale-space detector: octaves, blur, gradients, candidate tests and refinement.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <limits>
#include <sstream>

#include "stitch/zsift/SiftDetector.h"
#include "stitch/zsift/detectFeatures.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/virProgress.h"

namespace {

using zsift::SiftDetector;
using zsift::SiftFeature;
using zsift::SiftImage;

// The detector makes the image and counts it in imageCount(), so the tests never free it. value is
// called as (row, column), row first.
SiftImage* makeImage(SiftDetector& det, int rows, int cols,
                     const std::function<float(int, int)>& value) {
  SiftImage* img = det.NewImage(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) img->at(r, c) = value(r, c);
  return img;
}

// A Gaussian peak of 230 on a background of 30, so values stay within a byte. At a distance of
// sigma from the centre it gives 30 + 200 * exp(-0.5), about 151.
float blob(int r, int c, double cy, double cx, double sigma) {
  const double d2 = (r - cy) * (r - cy) + (c - cx) * (c - cx);
  return static_cast<float>(30.0 + 200.0 * std::exp(-d2 / (2 * sigma * sigma)));
}

TEST(KeypointDetector, OctaveCountFollowsImageSize) {
  struct Case {
    // The counts fit halving the shorter side for as long as it exceeds 12: 600, 300, 150, 75, 37
    // and 18 make six octaves, while 13 x 26 stops after one.
    int rows, cols, octaves;
  } cases[] = {{12, 12, 0}, {13, 13, 1}, {13, 12, 0}, {13, 26, 1}, {26, 26, 2}, {600, 800, 6}};
  for (const Case& k : cases) {
    // A fresh detector for each case, because imageCount() would otherwise include the images of
    // the cases before.
    SiftDetector det;
    const SiftImage* img = makeImage(det, k.rows, k.cols, [](int, int) { return 100.f; });
    // A constant image has no candidate anywhere.
    EXPECT_EQ(det.Detect(*img), nullptr) << k.rows << "x" << k.cols;
    EXPECT_EQ(det.octaveCount(), k.octaves) << k.rows << "x" << k.cols;
    // The input; the detector's own input room (then magnitudes), S + 3 Gaussian images, S
    // difference images of their own (the first and last take Gaussian rooms) and orientation:
    // allocated once, whatever the number of octaves.
    EXPECT_EQ(det.imageCount(), 1u + 1u + 6u + 3u + 1u);
  }
}

TEST(KeypointDetector, BlobIsFoundAtItsCentreWithMatchingScale) {
  SiftDetector det;
  const SiftImage* img =
      makeImage(det, 80, 100, [](int r, int c) { return blob(r, c, 40.3, 52.6, 4.0); });
  const SiftFeature* f = det.Detect(*img);
  ASSERT_NE(f, nullptr);
  bool near = false;
  for (; f; f = f->next) {
    // The list may hold other features too, so one within half a pixel of the centre is enough,
    // but each one that near must pass the checks below.
    if (std::hypot(f->row - 40.3, f->col - 52.6) < 0.5) {
      near = true;
      // A blob of sigma s answers most strongly near scale s * sqrt(2).
      EXPECT_GT(f->scale, 3.0);
      // For sigma 4 the expected scale is about 5.66, well inside the bounds 3 and 9.
      EXPECT_LT(f->scale, 9.0);
      double norm = 0;
      for (float v : f->descriptor) norm += v * v;
      EXPECT_NEAR(norm, 1.0, 1e-5);
    }
  }
  EXPECT_TRUE(near);
}

TEST(KeypointDetector, GaussianBlurKeepsConstantsAndWeighsToOne) {
  SiftDetector det;
  SiftImage* flat = makeImage(det, 20, 30, [](int, int) { return 77.f; });
  // Destination first, source second, here the same image. The border pixels are checked as well:
  // the kernel reaches outside the image there, and the result must still be 77.
  det.GaussianBlur(*flat, *flat, 2.0f);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c) ASSERT_NEAR(flat->at(r, c), 77.f, 1e-3) << r << "," << c;

  // The impulse lies at least 20 pixels from each border and the kernel for 1.5 reaches only 6, so
  // no weight is cut off and the sum must stay 1000.
  SiftImage* impulse = makeImage(det, 41, 43, [](int r, int c) {
    return r == 20 && c == 21 ? 1000.f : 0.f;
  });
  SiftImage* out = det.NewImage(41, 43);
  det.GaussianBlur(*out, *impulse, 1.5f);
  double sum = 0;
  for (int r = 0; r < 41; ++r)
    for (int c = 0; c < 43; ++c) sum += out->at(r, c);
  EXPECT_NEAR(sum, 1000.0, 1e-2);
  EXPECT_FLOAT_EQ(out->at(20, 18), out->at(20, 24));
  EXPECT_FLOAT_EQ(out->at(17, 21), out->at(23, 21));
  EXPECT_NEAR(out->at(20, 18), out->at(17, 21), 1e-4);  // the same kernel both ways

  // This overwrites the impulse, so it has to follow the blur into out, which serves as the
  // expected result.
  det.GaussianBlur(*impulse, *impulse, 1.5f);  // in place gives the same result
  for (int r = 0; r < 41; ++r)
    for (int c = 0; c < 43; ++c) ASSERT_FLOAT_EQ(impulse->at(r, c), out->at(r, c));
}

TEST(KeypointDetector, KernelLengthAndCache) {
  struct Case {
    // The lengths fit 8 * sigma + 1 cut to a whole number, then raised to at least 3 and to an odd
    // number: 3.2 gives 26.6, so 26, so 27.
    float sigma;
    int length;
  } cases[] = {{0.1f, 3}, {0.5f, 5}, {1.0f, 9}, {1.5f, 13}, {1.52f, 13}, {3.2f, 27}};
  SiftDetector det;
  for (const Case& k : cases) {
    int n = 0;
    const float* w = det.Kernel(k.sigma, &n);
    EXPECT_EQ(n, k.length) << k.sigma;
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += w[i];
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (int i = n; i < n + 8; ++i) EXPECT_EQ(w[i], 0.f);  // room for vector loads
  }
  int n1 = 0, n2 = 0;
  // Pointers are compared, not weights: a sigma 0.0005 away shares the cached kernel, one 0.002
  // away gets its own.
  EXPECT_EQ(det.Kernel(1.0f, &n1), det.Kernel(1.0005f, &n2));
  EXPECT_NE(det.Kernel(1.0f, &n1), det.Kernel(1.002f, &n2));
}

TEST(KeypointDetector, GradientsPointUpForBrighterRowsAbove) {
  SiftDetector det;
  // Brightness grows upwards (towards row 0) and to the right.
  const SiftImage* g = makeImage(det, 15, 15, [](int r, int c) {
    // One row up adds 5 and one column right adds 3, so gy counts as positive towards row 0,
    // against the direction of the row index.
    return static_cast<float>(3 * c - 5 * r + 100);
  });
  det.Detect(*makeImage(det, 15, 15, [](int, int) { return 0.f; }));  // sizes the buffers
  det.ComputeGradients(*g);
  // First, middle and last index together cover the corners, the edges and the interior.
  for (int r : {0, 7, 14}) {
    for (int c : {0, 7, 14}) {
      // gx = 2 x 3 and gy = 2 x 5 everywhere, one-sided differences doubled at the borders.
      EXPECT_NEAR(det.magnitude().at(r, c), std::hypot(6.f, 10.f), 1e-4) << r << "," << c;
      EXPECT_NEAR(det.orientation().at(r, c), std::atan2(10.f, 6.f), 1e-6);
    }
  }
}

TEST(KeypointDetector, LocalExtremumAcceptsTies) {
  struct Case {
    const char* name;
    float centre, neighbour;
    bool extremum;
  } cases[] = {
      {"maximum", 5.f, 4.f, true},       {"tie with a neighbour", 5.f, 5.f, true},
      {"greater neighbour", 5.f, 5.5f, false}, {"minimum", -5.f, -4.f, true},
      {"negative tie", -5.f, -5.f, true}, {"smaller neighbour", -5.f, -6.f, false},
  };
  for (const Case& k : cases) {
    SiftDetector det;
    // Only the diagonal neighbour at (1, 3) decides the case; the other pixels, 0 or -1, are
    // always weaker than the centre.
    SiftImage* img = makeImage(det, 5, 5, [&](int r, int c) {
      if (r == 2 && c == 2) return k.centre;
      if (r == 1 && c == 3) return k.neighbour;
      return k.centre > 0 ? 0.f : -1.f;
    });
    // The lane test below gets this image as all three levels, so the centre meets its own value
    // in the other two, and even the plain maximum needs ties to be accepted.
    EXPECT_EQ(SiftDetector::IsLocalExtremum(k.centre, *img, 2, 2), k.extremum) << k.name;
    // The four-lane test the detector runs, on its first lane alone.
    EXPECT_EQ((SiftDetector::ExtremumLanes(*img, *img, *img, 2, 2, 1) & 1) != 0, k.extremum) << k.name;
  }
}

TEST(KeypointDetector, EdgeTestRejectsSaddlesAndRidges) {
  struct Case {
    const char* name;
    // Each neighbour differs from the centre by half of dxx or dyy, so the two sides add up to
    // exactly that second difference. The curvature ratio is 1 for the round peak, 4 for the
    // elongated one and 20 for the ridge, so the limit lies between 4 and 20.
    float dxx, dyy;  // second differences built into a 3 x 3 patch
    bool passes;
  } cases[] = {
      {"round peak", -2.f, -2.f, true},
      {"elongated but below the ratio", -2.f, -0.5f, true},
      {"ridge beyond the ratio", -2.f, -0.1f, false},
      {"saddle", -2.f, 2.f, false},
      {"flat", 0.f, 0.f, false},
  };
  for (const Case& k : cases) {
    SiftDetector det;
    SiftImage* img = makeImage(det, 3, 3, [&](int r, int c) {
      return 10.f + 0.5f * k.dxx * (c - 1) * (c - 1) + 0.5f * k.dyy * (r - 1) * (r - 1);
    });
    EXPECT_EQ(SiftDetector::PassesEdgeTest(*img, 1, 1), k.passes) << k.name;
  }
}

TEST(KeypointDetector, RefinementRejectsSingularAndWeakFits) {
  SiftDetector det;
  // Three equal difference levels: the scale direction is flat and the fit singular.
  auto peak = [](int r, int c) { return 1.f - 0.1f * ((r - 3) * (r - 3) + (c - 3) * (c - 3)); };
  SiftImage* a = makeImage(det, 7, 7, peak);
  const auto singular = SiftDetector::InterpolateExtremum(*a, *a, *a, 3, 3);
  // At least one offset must come out non-finite; which one is left open.
  EXPECT_FALSE(std::isfinite(singular.xs) && std::isfinite(singular.xr) &&
               std::isfinite(singular.xc));
  EXPECT_FALSE(SiftDetector::IsAcceptable(singular));

  // Comparisons with NaN are false, so acceptance has to be a test that every value is in range.
  // Rejecting on "offset > 1.5" would let NaN through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    SiftDetector::Interpolation ip;
    bool accepted;
  } cases[] = {
      {"centred", {0.f, 0.f, 0.f, 0.5f}, true},
      {"offset at the limit", {1.5f, -1.5f, 1.5f, 0.5f}, true},
      {"offset beyond", {0.f, 1.51f, 0.f, 0.5f}, false},
      {"weak", {0.f, 0.f, 0.f, 0.0099f}, false},
      {"NaN row", {0.f, nan, 0.f, 0.5f}, false},
      {"NaN value", {0.f, 0.f, 0.f, nan}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(SiftDetector::IsAcceptable(k.ip), k.accepted) << k.name;

  // A real peak between levels interpolates to its sub-pixel place.
  SiftImage* lo = makeImage(det, 7, 7, [&](int r, int c) { return 0.8f * peak(r, c); });
  SiftImage* mid = makeImage(det, 7, 7, [](int r, int c) {
    // The peak lies at (3.2, 2.9) and the fit starts from (3, 3), hence the offsets 0.2 and -0.1.
    // The surface is quadratic, so finite differences are exact: along the rows 0.04 / 0.2 = 0.2.
    const float dr = r - 3.2f, dc = c - 2.9f;
    return 1.f - 0.1f * (dr * dr + dc * dc);
  });
  // The same level below and above makes the scale offset 0, while its lower values keep the scale
  // curvature non-zero and the fit solvable.
  const auto fit = SiftDetector::InterpolateExtremum(*lo, *mid, *lo, 3, 3);
  EXPECT_NEAR(fit.xr, 0.2f, 1e-4);
  EXPECT_NEAR(fit.xc, -0.1f, 1e-4);
  EXPECT_NEAR(fit.xs, 0.f, 1e-6);
}

// The key points in the detector's order.
std::vector<std::tuple<float, float, float, float>> detectInOrder(int threads) {
  SiftDetector det(threads);
  // The fixed seed gives every call the same picture, so results differ only if the thread count
  // or the scheduling matters.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> where(10, 290), size(1.5, 6);
  std::vector<std::tuple<double, double, double>> blobs;
  // The factor 0.8 maps 10..290 to rows 8..232, so the centres stay inside the 240 rows.
  for (int i = 0; i < 40; ++i) blobs.emplace_back(where(rng) * 0.8, where(rng), size(rng));
  const SiftImage* img = makeImage(det, 240, 300, [&](int r, int c) {
    float v = 0;
    // Taking off blob's background of 30 keeps it from adding up forty times.
    for (const auto& [y, x, s] : blobs) v += blob(r, c, y, x, s) - 30.f;
    return v;
  });
  std::vector<std::tuple<float, float, float, float>> out;
  for (const SiftFeature* f = det.Detect(*img); f; f = f->next)
    out.emplace_back(f->row, f->col, f->orientation, f->descriptor[17]);
  return out;
}

// Sorting removes the order, so this compares which key points are found, with exact float
// equality.
std::vector<std::tuple<float, float, float, float>> detectWithThreads(int threads) {
  auto out = detectInOrder(threads);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(KeypointDetector, SameKeyPointsOnOneThreadAndOnMany) {
  const auto one = detectWithThreads(1);
  // Guards against lists that agree because they are nearly empty.
  EXPECT_GT(one.size(), 20u);
  for (int threads : {2, 4, 8}) EXPECT_EQ(detectWithThreads(threads), one) << threads;
}

// The matching that follows takes the key points in order: on several threads, run after
// run, it is the order of one thread.
TEST(KeypointDetector, KeyPointOrderDoesNotDependOnThreads) {
  const auto one = detectInOrder(1);
  // Repeated because thread scheduling can change from run to run.
  for (int threads : {2, 4, 8})
    for (int run = 0; run < 3; ++run) EXPECT_EQ(detectInOrder(threads), one) << threads << " threads, run " << run;
}

// Records the arguments of each Update call, in order.
class CountingProgress : public virProgress {
 public:
  bool Update(int percent, int detail) override {
    calls.push_back({percent, detail});
    return true;
  }
  std::vector<std::pair<int, int>> calls;
};

TEST(KeypointDetector, DetectFeaturesFillsKeyPointsFromTheRedChannel) {
  wxImage img(100, 80);
  for (int r = 0; r < 80; ++r)
    for (int c = 0; c < 100; ++c) {
      const auto v = static_cast<unsigned char>(blob(r, c, 40.3, 52.6, 4.0));
      // SetRGB takes x before y, so the column comes first. Green and blue are flat: reading
      // either would find no blob and leave the list empty.
      img.SetRGB(c, r, v, 0, 255);  // only red counts
    }
  CountingProgress progress;
  const auto kps = zsift::detectFeatures(7, img, 33, &progress);
  // One call for the whole picture, passing on the 33 given above.
  ASSERT_EQ(progress.calls.size(), 1u);
  EXPECT_EQ(progress.calls[0], std::make_pair(33, 1));
  ASSERT_FALSE(kps.empty());
  for (const auto& kp : kps) {
    EXPECT_EQ(kp->imageIndex, 7);
    EXPECT_EQ(kp->detX, kp->x);
    EXPECT_EQ(kp->detY, kp->y);
    EXPECT_EQ(kp->GetDescriptorLength(), 128);
    EXPECT_GT(kp->orientation, -M_PI);
    EXPECT_LT(kp->orientation, M_PI);
  }
}

TEST(KeypointDetector, InvalidPictureGivesNoPointsAndAnError) {
  std::ostringstream log;
  std::ostream* old = zeriv_utils::setDiagnosticStream(&log);
  const auto kps = zsift::detectFeatures(0, wxImage(), 0, nullptr);
  // Restored before the checks, since log is a local that must not stay installed as the stream
  // after the test.
  zeriv_utils::setDiagnosticStream(old);
  EXPECT_TRUE(kps.empty());
  EXPECT_NE(log.str().find("ERROR: "), std::string::npos);
}

}  // namespace
