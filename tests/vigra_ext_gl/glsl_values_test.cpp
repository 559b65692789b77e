// The graphics-card texts give the processor's values: the transform text the source position
// of mapImageCoordinate, the kernel texts the weights of Kernels.h. Run in a GL context on a
// pixel buffer, the results read back from a float framebuffer.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/PTools/Transform.h"
#include "tests/vigra_ext/glsl_harness.h"
#include "tests/vigra_ext_gl/gl_context.h"
#include "vigra_ext/interpolators/InterpolatorNumber.h"
#include "vigra_ext/interpolators/KernelGlsl.h"
#include "zeriv_utils/GlslStream.h"

namespace {

using namespace ZerivBase;

using gl_test::GlContext;

// A fatal failure in SetUp keeps the test body from running, so render() is not reached without a
// context. A machine without a display fails these tests instead of skipping them.
class GlslValues : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(GlContext::instance().ok()) << GlContext::instance().error(); }
};

// Rotation, radial distortion, centre shift and shear are all non-zero, so a step missing from the
// transform text would move the result. The size of 400 x 300 sets the limits 399 and 299 used in
// the comparison.
SrcPanoImage photo(int projection, double hfov) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(400, 300));
  img.setProjection(projection);
  img.setHFOV(hfov);
  img.setYaw(25);
  img.setPitch(-12);
  img.setRoll(4);
  img.setRadialDistortion({0.002, -0.01, 0.004, 1.0});
  img.setRadialDistortionCenterShift(DoublePoint(3, -2));
  img.setShear(DoublePoint(0.0005, -0.0003));
  return img;
}

PanoramaOptions panorama(int projection, double hfov, unsigned w, unsigned h) {
  PanoramaOptions o;
  o.setProjection(projection);
  o.setHorizontalFov(hfov, false);
  o.setWidth(w, false);
  o.setHeight(h);
  return o;
}

// Text and expected positions come from the same Transform object, so they share all parameters
// and can differ only in how the steps are carried out.
TEST_F(GlslValues, TransformTextMapsLikeTheProcessor) {
  struct Case {
    const char* name;
    int srcProjection;
    double srcHfov;
    int panoProjection;
    double panoHfov;
    double tolerance;  // px
  } cases[] = {
      {"rectilinear into equirectangular", 0, 60, 2, 360, 0.05},
      {"full-frame fisheye into equirectangular", 3, 150, 2, 360, 0.05},
      {"circular fisheye into equirectangular", 2, 170, 2, 360, 0.05},
      {"equirectangular into equirectangular", 4, 90, 2, 360, 0.05},
      {"rectilinear into cylindrical", 0, 60, 1, 300, 0.05},
      {"rectilinear into mercator", 0, 60, 5, 300, 0.05},
      {"rectilinear into rectilinear", 0, 60, 0, 100, 0.05},
      {"rectilinear into stereographic", 0, 60, 4, 160, 0.3},
      {"rectilinear into sinusoidal", 0, 60, 7, 360, 0.05},
      {"rectilinear into lambert azimuthal", 0, 60, 9, 300, 0.3},
      {"rectilinear into miller", 0, 60, 11, 300, 0.05},
      {"rectilinear into transverse mercator", 0, 60, 6, 200, 0.3},
  };
  // The azimuthal and transverse projections take asin of values near 1 away from their centre,
  // where single precision loses up to a few tenths of a pixel; their texts equal libpano13's
  // steps in double precision.
  const int width = 360, height = 180;
  // Every panorama pixel is drawn at once by the graphics side, then compared one by one with
  // mapImageCoordinate.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PTools::Transform t;
    t.initPanoToImage(photo(c.srcProjection, c.srcHfov), panorama(c.panoProjection, c.panoHfov, width, height));
    std::ostringstream os = zeriv_utils::makeGlslStream();
    ASSERT_TRUE(t.writeGlsl(os));
    const gl_test::Rendered rendered = GlContext::instance().render(glsl_test::transformProgram(os.str()), width, height);
    ASSERT_EQ("", rendered.error);
    const std::vector<float>& out = rendered.pixels;
    ASSERT_EQ(static_cast<std::size_t>(width) * height * 4, out.size());
    int compared = 0;
    double worst = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 2; x < width - 2; ++x) {  // away from the seam
        double sx = 0, sy = 0;
        // The transform gives no source position for this pixel, so there is nothing to compare.
        if (!t.mapImageCoordinate(sx, sy, x, y)) continue;
        if (sx < 0 || sy < 0 || sx > 399 || sy > 299) continue;  // where a remap samples
        // Row 0 of the result is the one with t = 0.5, so y indexes both sides without a flip.
        // Pixel (10, 2) starts at (2 * 360 + 10) * 4 = 2920.
        const float* px = &out[(static_cast<std::size_t>(y) * width + x) * 4];
        // Red and green hold the source position; a blue of 1 marks a pixel that the program kept.
        EXPECT_EQ(1.0f, px[2]) << "discarded at " << x << ", " << y;
        const double error = std::hypot(px[0] - sx, px[1] - sy);
        worst = std::max(worst, error);
        EXPECT_LT(error, c.tolerance) << "at " << x << ", " << y << ": GPU " << px[0] << ", " << px[1] << " CPU " << sx
                               << ", " << sy;
        ++compared;
        // Stops at the first bad pixel, as a wrong text could otherwise report up to 356 * 180 =
        // 64080 of them. It leaves the whole test, so later cases do not run either.
        if (HasFailure()) return;
      }
    }
    // Without this a case whose pixels were all skipped above would pass with nothing compared.
    EXPECT_GT(compared, 500);
    std::printf("%-42s worst %.4f px over %d points\n", c.name, worst, compared);
  }
}

TEST_F(GlslValues, KernelTextsGiveTheKernelWeights) {
  for (int number = 0; number < vigra_ext::kernelCount; ++number) {
    // withKernel turns the run-time number into a type. The argument is used only for its type,
    // which makes the tap count a compile-time constant. An ASSERT inside the lambda leaves only
    // the lambda, so the loop goes on to the next kernel.
    vigra_ext::withKernel(number, [&](auto kernel) {
      using Kernel = decltype(kernel);
      constexpr int taps = Kernel::size;
      std::ostringstream os = zeriv_utils::makeGlslStream();
      vigra_ext::writeKernelGlsl<Kernel>(os);
      const std::string program = glsl_test::kernelProgram(os.str());
      // These fractions are exact in binary, so the cast to float below gives both sides the same
      // f.
      for (double f : {0.0, 0.25, 0.5, 0.75}) {
        double expected[taps];
        Kernel::computeWeights(f, expected);
        // The target is one row with a pixel for each tap, and the weight of a tap is read from
        // red, at index tap * 4. f reaches the program through the uniform sampleF.
        const gl_test::Rendered rendered = GlContext::instance().render(program, taps, 1, static_cast<float>(f));
        ASSERT_EQ("", rendered.error);
        const std::vector<float>& out = rendered.pixels;
        ASSERT_EQ(static_cast<std::size_t>(taps) * 4, out.size());
        for (int tap = 0; tap < taps; ++tap) {
          EXPECT_NEAR(expected[tap], out[tap * 4], 1e-5) << "kernel " << number << ", f " << f << ", tap " << tap;
          // At f = 0 the position falls on a source pixel, so one tap must carry all the weight:
          // index taps / 2 - 1, which is 1 of 0 to 3 for four taps and 0 for two. This checks the
          // text against a known answer, independent of computeWeights.
          if (f == 0.0) {
            EXPECT_NEAR(tap == taps / 2 - 1 ? 1.0 : 0.0, out[tap * 4], 1e-5) << number << " " << tap;
          }
        }
      }
    });
  }
}

}  // namespace
