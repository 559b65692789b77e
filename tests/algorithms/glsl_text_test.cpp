// The GLSL texts of the coordinate transform and of the photometric correction, character by
// character, on the graphics-card road's number format.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/PTools/Transform.h"
#include "algorithms/PTools/TransformGlsl.h"
#include "algorithms/pano13.h"
#include "algorithms/photometric/ResponseTransform.h"
#include "zeriv_utils/GlslStream.h"

namespace {

using namespace ZerivBase;
using ZerivBase::PTools::Transform;

// Writes a single step into a fresh stream and returns its text. The params pointer is untyped, so
// the caller must lay out the values as the given step function reads them. The writer's result is
// dropped unless known is given.
std::string stepText(PTools::detail::Pano13StepFunction function, void* params, bool* known = nullptr) {
  std::ostringstream os = zeriv_utils::makeGlslStream();
  const bool ok = PTools::writeGlslStep(os, function, params);
  if (known != nullptr) *known = ok;
  return os.str();
}

TEST(TransformGlsl, EmptyStepListWritesOnlyTheFrame) {
  Transform t;
  std::ostringstream os = zeriv_utils::makeGlslStream();
  // With no sizes set, half the input size is 0 and half the output size less half a pixel is 0 -
  // 0.5 = -0.5. The literals show the number format too: 20 significant digits with trailing zeros
  // kept, not counting a leading zero before the point.
  EXPECT_TRUE(t.writeGlsl(os));
  EXPECT_EQ("    vec2 src = gl_TexCoord[0].st;\n"
            "    src -= vec2(0.0000000000000000000, 0.0000000000000000000);\n"
            "\n"
            "    src += vec2(-0.50000000000000000000, -0.50000000000000000000);\n"
            "\n",
            os.str());
}

TEST(TransformGlsl, RotateErectCommentsOutAZeroShift) {
  // The first value is half the width of a full turn and the second the shift. The wrap works in
  // whole turns of 2 * 500: for src.s = 600, w is 1 and ceil(600 / 1000 - 0.5) = ceil(0.1) = 1, so
  // the result is 600 - 1000 = -400.
  double zero[] = {500.0, 0.0};
  EXPECT_EQ("    // rotate_erect(500.00000000000000000, 0.0000000000000000000)\n"
            "    {\n"
            "        //src.s += 0.0000000000000000000;\n"
            "        float w = (abs(src.s) > 500.00000000000000000) ? 1.0 : 0.0;\n"
            "        float n = (src.s < 0.0) ? 0.5 : -0.5;\n"
            "        src.s += w * -1000.0000000000000000 * ceil(src.s / 1000.0000000000000000 + n);\n"
            "    }\n"
            "\n",
            stepText(rotate_erect, zero));
  // The searched text starts at the line break and indentation, so the commented-out form of the
  // line, which has slashes before src.s, cannot match it.
  double shifted[] = {500.0, 12.5};
  const std::string text = stepText(rotate_erect, shifted);
  EXPECT_NE(std::string::npos, text.find("\n        src.s += 12.500000000000000000;\n")) << text;
}

TEST(TransformGlsl, StepTexts) {
  // The leading 9.0 must not show up in the text, as the step uses only the four values after it.
  // The polynomial is nested from the highest term: for src.t = 100, r is 1 and scale is (0.125 -
  // 0.5) + 0.25 = -0.125, so src.s moves by -12.5. Fractions that are exact in binary keep the
  // expected digits free of rounding.
  double dereg[] = {9.0, 0.25, -0.5, 0.125, 100.0};
  EXPECT_EQ("    // deregister(0.25000000000000000000, -0.50000000000000000000, 0.12500000000000000000, "
            "100.00000000000000000)\n"
            "    {\n"
            "        float r = abs(src.t / 100.00000000000000000);\n"
            "        float scale = (0.12500000000000000000 * r + -0.50000000000000000000) * r + "
            "0.25000000000000000000;\n"
            "        src.s += abs(src.t) * scale;\n"
            "    }\n"
            "\n",
            stepText(deregister, dereg));

  // Four coefficients, lowest power first, then the radius that scales r and the limit for r. A
  // point 200 away has r = 1 and scale -0.5 + 1 = 0.5. From r = 3 on the polynomial is not used
  // and scale stays at 1000, which throws the point far out. The blank after 1000.0; belongs to
  // the text and is compared as well.
  double radialParams[] = {1.0, 0.0, -0.5, 0.0, 200.0, 3.0};
  EXPECT_EQ("    // radial(1.0000000000000000000, 0.0000000000000000000, -0.50000000000000000000, "
            "0.0000000000000000000, 200.00000000000000000, 3.0000000000000000000)\n"
            "    {\n"
            "        float r = length(src) / 200.00000000000000000;\n"
            "        float scale = 1000.0; \n"
            "        if (r < 3.0000000000000000000) {\n"
            "            scale = ((0.0000000000000000000 * r + -0.50000000000000000000) * r + "
            "0.0000000000000000000) * r + 1.0000000000000000000;\n"
            "        }\n"
            "        src *= scale;\n"
            "    }\n"
            "\n",
            stepText(radial, radialParams));

  // The factors are 1.25 * 2 = 2.5 and 0.8 / 2 = 0.4. As 0.4 is not exact in binary, this pins the
  // rounding of the number format: 17 significant digits, then zeros up to 20. Printing the double
  // to 20 true digits would end in 2220 instead of 2000.
  double miller[] = {2.0};
  EXPECT_EQ("    // erect_millercylindrical(2.0000000000000000000)\n"
            "    src.t = 2.5000000000000000000 * atan_safe(sinh(src.t * 0.40000000000000002000));\n"
            "\n",
            stepText(erect_millercylindrical, miller));

  // The matrix goes column by column into the mat3 constructor.
  double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  double d = 0.5;
  // This step takes an array of two pointers, the nine matrix values and the distance, instead of
  // a flat array of numbers. Both targets are locals, so they have to live until the text is
  // written. The matrix is stored row by row, hence 1, 4, 7 as the first column.
  void* pair[2] = {m, &d};
  const std::string persp = stepText(persp_sphere, pair);
  EXPECT_NE(std::string::npos,
            persp.find("        mat3 m = mat3(1.0000000000000000000, 4.0000000000000000000, 7.0000000000000000000,\n"
                       "                      2.0000000000000000000, 5.0000000000000000000, 8.0000000000000000000,\n"
                       "                      3.0000000000000000000, 6.0000000000000000000, 9.0000000000000000000);\n"))
      << persp;
  // Position 0 means the text begins with this line. It names the distance only; the matrix
  // appears just in the body.
  EXPECT_EQ(0u, persp.find("    // persp_sphere(0.50000000000000000000)\n"));
}

// Has the signature of a step function, so it can be passed as one, but the writer has no text for
// it.
int notAStep(double, double, double*, double*, void*) { return 1; }

TEST(TransformGlsl, UnknownStepLeavesACommentAndFails) {
  // Starts as true so that the false at the end can only come from the writer's result.
  bool known = true;
  std::ostringstream address;
  // The address differs between builds and runs, so the expected text is put together here.
  // Without the cast to a void pointer the stream would convert the function pointer to bool and
  // print 1.
  address << reinterpret_cast<const void*>(&notAStep);
  EXPECT_EQ("    // Unknown function " + address.str() + "\n\n", stepText(notAStep, nullptr, &known));
  EXPECT_FALSE(known);
}

// Orientation and distortion are all different from zero, so a transform built from this photo has
// a real rotation and a real lens polynomial to write.
SrcPanoImage photo(int w, int h, int projection, double hfov) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(w, h));
  img.setProjection(projection);
  img.setHFOV(hfov);
  img.setYaw(20);
  img.setPitch(-10);
  img.setRoll(2);
  img.setRadialDistortion({0.01, -0.02, 0.005, 1.0});
  return img;
}

// The size is set explicitly because the expected texts depend on it: a width of 1000 and a height
// of 500 appear as 500 and 250 in the first subtraction.
PanoramaOptions panorama(int projection, double hfov, unsigned w, unsigned h) {
  PanoramaOptions o;
  o.setProjection(projection);
  o.setHorizontalFov(hfov, false);
  o.setWidth(w, false);
  o.setHeight(h);
  return o;
}

TEST(TransformGlsl, WholeTransformFramesItsSteps) {
  Transform t;
  t.initPanoToImage(photo(400, 300, 0, 60), panorama(2, 360, 1000, 500));
  std::ostringstream os = zeriv_utils::makeGlslStream();
  EXPECT_TRUE(t.writeGlsl(os));
  const std::string text = os.str();
  // The input half size unshifted, the output half size less half a pixel.
  EXPECT_EQ(0u, text.find("    vec2 src = gl_TexCoord[0].st;\n"
                          "    src -= vec2(500.00000000000000000, 250.00000000000000000);\n\n"
                          "    // rotate_erect("));
  // The photo is 400 x 300, so the last line adds 200 - 0.5 and 150 - 0.5.
  const std::string tail = "    src += vec2(199.50000000000000000, 149.50000000000000000);\n\n";
  // Compares the last occurrence with the only place where the tail can end the text, so nothing
  // may follow it.
  EXPECT_EQ(text.size() - tail.size(), text.rfind(tail));
  // These steps are looked up one by one and may stand in any order; only the first step,
  // rotate_erect, has its place checked above.
  for (const char* step : {"// sphere_tp_erect(", "// persp_sphere(", "// rect_sphere_tp(", "// resize(", "// radial("})
    EXPECT_NE(std::string::npos, text.find(step)) << step;
}

TEST(TransformGlsl, PanoramaWithoutGlslFormIsReported) {
  Transform t;
  // The options offer only the first twelve projections; the builder takes any, here Hammer.
  NamedVariables vars;
  // Every variable is 0 except the field of view. Testing the first letter is enough, since v is
  // the only name here that begins with it.
  for (const char* name : {"v", "y", "p", "r", "a", "b", "c", "d", "e", "g", "t", "TrX", "TrY", "TrZ"})
    vars.insert({name, Variable(name, name[0] == 'v' ? 60.0 : 0.0)});
  t.buildPanoToImageStack(vigra::Diff2D(400, 300), vars, 0, vigra::Diff2D(1000, 500), 21, {}, 360,
                          vigra::Diff2D(0, 0));
  std::ostringstream os = zeriv_utils::makeGlslStream();
  EXPECT_FALSE(t.writeGlsl(os));
  // The address after this prefix varies, so only the prefix is checked.
  EXPECT_NE(std::string::npos, os.str().find("    // Unknown function "));
  EXPECT_NE(std::string::npos, os.str().find("    src += vec2("));  // the rest still written
}

TEST(TransformGlsl, AlbersWritesThePanoramasPrecomputedValues) {
  Transform t;
  t.initPanoToImage(photo(400, 300, 0, 60), panorama(10, 120, 1000, 500));
  std::ostringstream os = zeriv_utils::makeGlslStream();
  EXPECT_TRUE(t.writeGlsl(os));
  const std::string text = os.str();
  // The heading shows three dots in place of numbers, unlike the other steps, and the block starts
  // directly with a division of src.
  EXPECT_NE(std::string::npos, text.find("    // erect_albersequalareaconic(...)\n    {\n        src /= "));
  EXPECT_EQ(std::string::npos, text.find("ParamCheck failed"));
  // A NaN would go into the text as a word that is no GLSL number, while writeGlsl could still
  // return true. The return value alone therefore does not show that the precomputed values are
  // usable.
  EXPECT_EQ(std::string::npos, text.find("nan"));
}

// --- photometric correction ---

using Photometric::InvResponseTransform;

// A neutral starting point: response type 1 writes no inverse table and mode 0 no vignetting
// block. Each test then changes only the setting it is about, and exposure and white balance stay
// at factors of 1.
SrcPanoImage plainImage() {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(200, 100));
  img.setResponseType(1);
  img.setVigCorrMode(0);
  return img;
}

// The writer fills inv and dest in the same call that writes the text, so a test can compare the
// tables with the sizes and index scales named in the shader.
template <class T>
std::string photometricText(InvResponseTransform<T, double>& t, std::vector<double>& inv, std::vector<double>& dest) {
  std::ostringstream os = zeriv_utils::makeGlslStream();
  t.writeGlsl(os, inv, dest);
  return os.str();
}

TEST(PhotometricGlsl, LinearResponseWritesNoInverseBlock) {
  InvResponseTransform<unsigned char, double> t(plainImage());
  // The vectors start with a stale entry, because the writer has to clear tables it does not need
  // and not merely leave them alone.
  std::vector<double> inv{7.0}, dest{7.0};
  EXPECT_EQ("    // invLutSize = 0.0000000000000000000\n"
            "    // pixelMax = 255.00000000000000000\n"
            "    // destLutSize = 0.0000000000000000000\n"
            "    // destExposure = 1.0000000000000000000\n"
            "    // srcExposure = 1.0000000000000000000\n"
            "    // whiteBalanceRed = 1.0000000000000000000\n"
            "    // whiteBalanceBlue = 1.0000000000000000000\n"
            "    // VigCorrMode=none\n"
            "    float vig = 1.0;\n"
            "    vec3 exposure_whitebalance = vec3(1.0000000000000000000, 1.0000000000000000000, "
            "1.0000000000000000000);\n"
            "    p.rgb = (p.rgb * exposure_whitebalance) / vig;\n",
            photometricText(t, inv, dest));
  EXPECT_TRUE(inv.empty());
  EXPECT_TRUE(dest.empty());
}

TEST(PhotometricGlsl, HdrOutputEndsWithAlphaFromTheLargestChannel) {
  InvResponseTransform<float, double> t(plainImage());
  // An exposure and a table are set first and HDR is switched on afterwards. HDR has to win over
  // both: the text reports a table of size 0 and an exposure of 1, and dest stays empty.
  t.setOutput(0.5, std::vector<double>(16, 0.5), 255.0);
  t.setHDROutput(true);
  std::vector<double> inv, dest;
  const std::string text = photometricText(t, inv, dest);
  EXPECT_NE(std::string::npos, text.find("    // pixelMax = 1.0000000000000000000\n"
                                         "    // destLutSize = 0.0000000000000000000\n"
                                         "    // destExposure = 1.0000000000000000000\n"));
  EXPECT_EQ(std::string::npos, text.find("DestLutTexture"));
  const std::string last = "    p.a = max(p.r, max(p.g, p.b));\n";
  // The alpha line must be the very last one, since it reads the finished colour channels.
  EXPECT_EQ(text.size() - last.size(), text.rfind(last));
  EXPECT_TRUE(dest.empty());
}

TEST(PhotometricGlsl, OutputTableIsCopiedAndScaled) {
  InvResponseTransform<unsigned short, double> t(plainImage());
  std::vector<double> lut(1024);
  // A square-root curve from 0 at the first entry to 1 at the last, index 1023.
  for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = std::sqrt(i / 1023.0);
  t.setOutput(0.25, lut, 65535.0);
  std::vector<double> inv, dest;
  const std::string text = photometricText(t, inv, dest);
  // The table itself is handed over unchanged, compared value by value. Scaling happens in the
  // shader, where a colour from 0 to 1 is multiplied by the last index: 0.5 becomes 511.5, and its
  // fraction 0.5 blends the two values fetched there half and half.
  EXPECT_EQ(lut, dest);
  EXPECT_NE(std::string::npos, text.find("    // destLutSize = 1024.0000000000000000\n"
                                         "    // destExposure = 0.25000000000000000000\n"));
  EXPECT_NE(std::string::npos,
            text.find("    p.rgb = (p.rgb * exposure_whitebalance) / vig;\n"
                      "    p.rgb = p.rgb * 1023.0000000000000000;\n"
                      "    vec2 destR = texture2DRect(DestLutTexture, vec2(p.r, 0.0)).sq;\n"
                      "    vec2 destG = texture2DRect(DestLutTexture, vec2(p.g, 0.0)).sq;\n"
                      "    vec2 destB = texture2DRect(DestLutTexture, vec2(p.b, 0.0)).sq;\n"
                      "    vec3 destX = vec3(destR.x, destG.x, destB.x);\n"
                      "    vec3 destY = vec3(destR.y, destG.y, destB.y);\n"
                      "    vec3 destA = fract(p.rgb);\n"
                      "    p.rgb = mix(destX, destY, destA);\n"));
  EXPECT_EQ(std::string::npos, text.find("p.a ="));
}

TEST(PhotometricGlsl, VignettingModes) {
  // Modes 5 and 3 both contain bit 1 and get the radial block. Mode 3 also contains the bit of
  // mode 2, yet it is labelled radial and not flat field. Mode 2 alone gets its label but no
  // correction, so vig stays at 1.
  struct Case {
    int mode;
    const char* comment;
    bool radialBlock;
  } cases[] = {{5, "VIGCORR_RADIAL", true}, {2, "VIGCORR_FLATFIELD", false}, {0, "none", false}, {3, "VIGCORR_RADIAL", true}};
  for (const Case& c : cases) {
    SrcPanoImage img = plainImage();
    img.setVigCorrMode(c.mode);
    img.setRadialVigCorrCoeff({1.0, -0.25, 0.5, -0.125});
    img.setRadialVigCorrCenterShift(DoublePoint(4, -2));
    InvResponseTransform<short, double> t(img);
    std::vector<double> inv, dest;
    const std::string text = photometricText(t, inv, dest);
    EXPECT_NE(std::string::npos, text.find(std::string("    // VigCorrMode=") + c.comment + "\n    float vig = 1.0;\n"))
        << c.mode;
    // Compares two truth values, so a radial block in a mode that should have none fails too.
    EXPECT_EQ(c.radialBlock, text.find("        vig += radialVigCorrCoeff3 * r;\n    }\n") != std::string::npos) << c.mode;
    if (c.radialBlock) {
      // Centre of the 200 x 100 photo plus the shift; 1 / half diagonal.
      std::ostringstream expected = zeriv_utils::makeGlslStream();
      // The scale is 1 / sqrt(100 * 100 + 50 * 50) = 1 / sqrt(12500), about 0.00894, which has no
      // short decimal form. Sending the expected values through the same kind of stream gives them
      // the same rounding and digits.
      expected << "        vec2 vigCorrCenter = vec2(" << t.sourceImage().getRadialVigCorrCenter().x << ", "
               << t.sourceImage().getRadialVigCorrCenter().y << ");\n"
               << "        float radiusScale=" << 1.0 / std::sqrt(100.0 * 100.0 + 50.0 * 50.0) << ";\n"
               << "        float radialVigCorrCoeff0 = 1.0000000000000000000;\n"
               << "        float radialVigCorrCoeff1 = -0.25000000000000000000;\n"
               << "        float radialVigCorrCoeff2 = 0.50000000000000000000;\n"
               << "        float radialVigCorrCoeff3 = -0.12500000000000000000;\n"
               << "        vec2 src = texture2DRect(CoordTexture, gl_TexCoord[0].st).sq;\n";
      EXPECT_NE(std::string::npos, text.find(expected.str())) << text;
    }
  }
}

TEST(PhotometricGlsl, ExposureAndWhiteBalanceInOneVector) {
  SrcPanoImage img = plainImage();
  img.setExposureValue(1.0);  // srcExposure 0.5
  img.setWhiteBalanceRed(2.0);
  img.setWhiteBalanceBlue(0.5);
  InvResponseTransform<double, double> t(img);
  std::vector<double> inv, dest;
  const std::string text = photometricText(t, inv, dest);
  EXPECT_NE(std::string::npos, text.find("    // srcExposure = 0.50000000000000000000\n"
                                         "    // whiteBalanceRed = 2.0000000000000000000\n"
                                         "    // whiteBalanceBlue = 0.50000000000000000000\n"));
  // Each channel is destination exposure / source exposure / white balance, with green as the
  // reference. That gives 1 / 0.5 / 2 = 1 for red, 1 / 0.5 = 2 for green and 1 / 0.5 / 0.5 = 4 for
  // blue.
  EXPECT_NE(std::string::npos,
            text.find("    vec3 exposure_whitebalance = vec3(1.0000000000000000000, 2.0000000000000000000, "
                      "4.0000000000000000000);\n"));
}

TEST(PhotometricGlsl, EmorResponseFillsTheInverseTable) {
  SrcPanoImage img = plainImage();
  img.setResponseType(0);
  img.setEMoRParams({0.5f, -0.25f, 0.1f, 0.0f, 0.0f});
  InvResponseTransform<unsigned char, double> t(img);
  std::vector<double> inv, dest;
  const std::string text = photometricText(t, inv, dest);
  // Stops the test on a wrong size, because the lines below index up to 255.
  ASSERT_EQ(256u, inv.size());
  EXPECT_EQ(0.0, inv[0]);
  EXPECT_EQ(1.0, inv[255]);
  EXPECT_EQ(t.responseLut().back(), inv[255]);
  // Equal neighbours are allowed: where the response is flat, several entries may share one value.
  for (std::size_t i = 1; i < inv.size(); ++i) EXPECT_LE(inv[i - 1], inv[i]) << i;
  EXPECT_EQ(0u, text.find("    // invLutSize = 256.00000000000000000\n"));
  // The factor is the last index of the 256 entries, not the size. The lookup stands before the
  // vignetting part because the response has to be undone before the linear corrections apply.
  EXPECT_NE(std::string::npos,
            text.find("    p.rgb = p.rgb * 255.00000000000000000;\n"
                      "    vec2 invR = texture2DRect(InvLutTexture, vec2(p.r, 0.0)).sq;\n"
                      "    vec2 invG = texture2DRect(InvLutTexture, vec2(p.g, 0.0)).sq;\n"
                      "    vec2 invB = texture2DRect(InvLutTexture, vec2(p.b, 0.0)).sq;\n"
                      "    vec3 invX = vec3(invR.x, invG.x, invB.x);\n"
                      "    vec3 invY = vec3(invR.y, invG.y, invB.y);\n"
                      "    vec3 invA = fract(p.rgb);\n"
                      "    p.rgb = mix(invX, invY, invA);\n"
                      "    // VigCorrMode=none\n"));
  // The inverse table undoes the response where it rises.
  EXPECT_NEAR(128.0 / 255.0, Photometric::lookupForward(t.responseLut(), inv[128]), 1e-9);
}

// Cuts the number out of the pixelMax line. 18 is the length of the label including its
// indentation, and the number runs to the next line break. The label must be in the text for the
// positions to make sense.
template <class T>
std::string pixelMaxLine() {
  InvResponseTransform<T, double> t(plainImage());
  std::vector<double> inv, dest;
  const std::string text = photometricText(t, inv, dest);
  const std::size_t start = text.find("    // pixelMax = ");
  return text.substr(start + 18, text.find('\n', start) - start - 18);
}

// Integer channels give the largest value of their type, for example 2^15 - 1 = 32767 for short,
// while floating-point channels give 1. Even the 32-bit limits are exact in a double.
TEST(PhotometricGlsl, PixelMaxPerChannelType) {
  EXPECT_EQ("255.00000000000000000", pixelMaxLine<unsigned char>());
  EXPECT_EQ("32767.000000000000000", pixelMaxLine<short>());
  EXPECT_EQ("65535.000000000000000", pixelMaxLine<unsigned short>());
  EXPECT_EQ("2147483647.0000000000", pixelMaxLine<int>());
  EXPECT_EQ("4294967295.0000000000", pixelMaxLine<unsigned int>());
  EXPECT_EQ("1.0000000000000000000", pixelMaxLine<float>());
  EXPECT_EQ("1.0000000000000000000", pixelMaxLine<double>());
}

}  // namespace
