// A project written, read back and written again gives the same text; what the format does not
// carry is listed case by case.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "diagnostic_capture.h"
#include "panodata/Panorama.h"
#include "panodata/script/PanoramaScriptWriter.h"
#include "panodata/script/ProjectScriptReader.h"
#include "panorama_fixtures.h"

using namespace ZerivBase;
using testing_panodata::photo;

namespace {

// Uses EXPECT rather than ASSERT because gtest's fatal assertions return without a value and so do
// not compile in a function that returns a string. After a failed write the test goes on with
// whatever text the stream holds.
std::string writeText(const Panorama& pano) {
  std::ostringstream o;
  EXPECT_EQ(writeData(pano, o), kDocumentDataSuccess);
  return o.str();
}

// Returns void so that ASSERT_EQ can be used. A failure leaves only this helper, not the calling
// test, which carries on with the document as far as it was filled. The captured diagnostics are
// added to the failure text to show what the reader objected to.
void readText(Panorama& pano, const std::string& text) {
  DiagnosticCapture diag;
  std::istringstream in(text);
  ASSERT_EQ(readData(pano, in), kDocumentDataSuccess) << diag.text();
}

// Fills a document with values that survive the script, so the round trip can be compared exactly.
// Where the format loses something (see LossesOfTheFormat), the values stay inside what it
// carries: single blanks between option words, a one-word image type, and a crop mode that suits
// the projection.
void richDocument(Panorama& pano) {
  SrcPanoImage a = photo("/shots/a b.jpg", 12.345678901234);
  a.setCropFactor(1.6);
  a.setHFOV(73.5);
  a.setRadialDistortion({0.01, -0.02, 0.003, 1.0});
  a.setRadialDistortionCenterShift(DoublePoint(1.5, -2.25));
  a.setExposureValue(0.7);
  a.setWhiteBalanceRed(1.1);
  // The fractions are exact in binary, so neither the float storage nor the decimal text changes
  // them.
  a.setEMoRParams({0.5f, -0.25f, 0.125f, 0.0f, 1.0f});
  a.setResponseType(1);
  a.setRadialVigCorrCoeff({1.0, -0.2, 0.1, -0.05});
  a.setRadialVigCorrCenterShift(DoublePoint(3, 4));
  a.setFlatfieldFilename("/flat/ff.tif");
  a.setCropMode(1);
  a.setCropRect(vigra::Rect2D(5, 6, 390, 290));
  // The flag comes back only together with a crop; without the crop mode set above it would read
  // as false.
  a.setAutoCenterCrop(true);
  ImageMask mask;
  mask.setMaskType(ImageMask::StackNegative);
  // Mask corners are written with six significant digits. 150.125 uses exactly six, so the corners
  // come back unchanged.
  mask.setPoints({{10.5, 20.25}, {200, 20}, {200, 150.125}, {15, 140}});
  a.addMask(mask);

  SrcPanoImage b = photo("b.jpg", -45.5);
  b.setCropFactor(1.6);
  b.setPitch(3.25);
  b.setRoll(-0.125);
  b.setX(0.5);
  b.setJ(0.25);
  b.setActive(false);
  SrcPanoImage c = photo("c.jpg", 100);
  c.setProjection(2);
  c.setCropFactor(1.6);
  // Projection 2 goes with crop mode 2. With mode 1 the image would still come back as mode 2 and
  // the check on getCropMode below could not tell the two apart.
  c.setCropMode(2);
  c.setCropRect(vigra::Rect2D(10, 10, 290, 290));
  c.setShear(DoublePoint(0.001, -0.002));

  pano.appendImage(a);
  pano.appendImage(b);
  pano.appendImage(c);
  // Links name images by number, so they come after the three images are appended. Image 0 leads
  // the chains for HFOV, radial distortion, EMoR parameters and vignetting, while image 1 leads
  // the yaw chain, so a chain that does not start at image 0 is covered as well.
  pano.linkHFOV(0, 1);
  pano.linkHFOV(0, 2);
  pano.linkRadialDistortion(0, 1);
  pano.linkEMoRParams(0, 2);
  pano.linkRadialVigCorrCoeff(0, 1);
  pano.linkYaw(1, 2);

  OptimizeSelection sel(3);
  sel[0] = {"v", "a", "b", "c", "Eev"};
  // "v" here and "y" for image 2 are linked to an earlier image. They are selected on purpose:
  // reading back must drop them and keep "y p r" for image 1 and "g" for image 2.
  sel[1] = {"y", "p", "r", "v"};
  sel[2] = {"y", "g"};
  pano.assignOptimizeVariables(sel);

  pano.appendControlPoint(ControlPoint(0, 10.125, 20.5, 1, 300.75, 40.0625));
  pano.appendControlPoint(ControlPoint(1, 0.375, 2, 2, 3, 4, 0));
  pano.appendControlPoint(ControlPoint(2, 5, 6, 2, 7, 8, 3));
  // Joins image 0 with itself, which the format has to keep like a pair of different images. The
  // last argument, here 1, is the type written as the t token; the first point leaves it out and
  // gets t0.
  pano.appendControlPoint(ControlPoint(0, 5, 6, 0, 7, 8, 1));

  PanoramaOptions o = pano.outputOptions();
  o.setProjection(1);
  o.setWidth(6000, false);
  o.setHeight(2000);
  o.setHorizontalFov(270.5, false);
  o.setOutputRegion(vigra::Rect2D(100, 50, 5900, 1950));
  o.outputFormat = 0;
  o.outputJPEGQuality = 85;
  o.colorCorrection = 2;
  // Refers to the last of the three images, so it needs them to be in the document.
  o.colorReferenceImage = 2;
  o.optimizeReferenceImage = 1;
  o.outputExposureValue = -1.5;
  o.outputMode = 1;
  o.outputPixelType = "UINT16";
  o.gamma = 2.2;
  o.interpolator = 4;
  o.remapAcceleration = 2;
  o.blender = 4;
  o.remapper = 1;
  o.kjblendOptions = "--seam hard --levels 5";
  o.hdrmergeOptions = "-m avg";
  o.outputLDRLayers = true;
  o.outputHDRStacks = true;
  o.outputImageType = "jpg";
  o.outputLayersCompression = "NONE";
  pano.assignOutputOptions(o);
}

TEST(ScriptRoundTrip, WritingWhatWasReadGivesTheSameText) {
  Panorama pano;
  richDocument(pano);
  const std::string first = writeText(pano);
  Panorama back;
  readText(back, first);
  // Equal texts alone would not reveal a value that the writer leaves out both times. The checks
  // that follow therefore compare the document read back with the values that were set.
  EXPECT_EQ(writeText(back), first);

  // Fatal, because the checks below index images up to 2.
  ASSERT_EQ(back.getImageCount(), 3u);
  EXPECT_TRUE(back.imageAt(2).sharesLinkWithYaw(back.imageAt(1)));
  EXPECT_TRUE(back.imageAt(2).sharesLinkWithHFOV(back.imageAt(0)));
  // Only images 0 and 1 share radial distortion. Image 2 is linked to image 0 in other variables,
  // and reading must not widen that to this one.
  EXPECT_FALSE(back.imageAt(2).sharesLinkWithRadialDistortion(back.imageAt(0)));
  // The yaw has 14 significant digits, which fit in the 15 the image lines are written with.
  EXPECT_DOUBLE_EQ(back.imageAt(0).getYaw(), 12.345678901234);
  EXPECT_EQ(back.imageAt(0).getFilename(), "/shots/a b.jpg");
  EXPECT_EQ(back.imageAt(2).getCropMode(), 2);
  // A linked variable is optimised through its chain's first image only.
  const OptimizeSelection expected = {{"v", "a", "b", "c", "Eev"}, {"y", "p", "r"}, {"g"}};
  EXPECT_EQ(back.optimizeVariables(), expected);
  EXPECT_EQ(back.allControlPoints(), pano.allControlPoints());
  EXPECT_EQ(back.outputOptions().outputRegion, vigra::Rect2D(100, 50, 5900, 1950));
  EXPECT_EQ(back.outputOptions().kjblendOptions, "--seam hard --levels 5");
  EXPECT_EQ(back.outputOptions().colorReferenceImage, 2u);
  EXPECT_EQ(back.outputOptions().blender, 4);
}

// What the script does not carry: each case changes one thing of a one-image document and
// says what comes back instead.
TEST(ScriptRoundTrip, LossesOfTheFormat) {
  struct Case {
    const char* name;
    std::function<void(Panorama&)> change;
    std::function<void(const Panorama&)> expectBack;
  };
  // Turns a change of one image into a change of the document: image 0 is copied out, altered and
  // put back. The inner lambda captures f by value because it outlives the parameter.
  const auto imageChange = [](std::function<void(SrcPanoImage&)> f) {
    return [f](Panorama& pano) {
      SrcPanoImage img = pano.imageCopy(0);
      f(img);
      pano.setImageParameters(0, img);
    };
  };
  const auto optionChange = [](std::function<void(PanoramaOptions&)> f) {
    return [f](Panorama& pano) {
      PanoramaOptions o = pano.outputOptions();
      f(o);
      pano.assignOutputOptions(o);
    };
  };
  const Case cases[] = {
      {"huber_sigmas_not_read", optionChange([](PanoramaOptions& o) {
         o.huberSigma = 7;
         o.photometricHuberSigma = 0.5;
       }),
       [](const Panorama& p) {
         // The defaults come back, 2 and 2/255 (about 0.00784), instead of 7 and 0.5.
         EXPECT_EQ(p.outputOptions().huberSigma, 2.0);
         EXPECT_DOUBLE_EQ(p.outputOptions().photometricHuberSigma, 2.0 / 255.0);
       }},
      {"mask_corners_six_digits", imageChange([](SrcPanoImage& img) {
         ImageMask m;
         m.setPoints({{1.23456789, 2}, {100, 2}, {100, 50}});
         img.addMask(m);
       }),
       [](const Panorama& p) { EXPECT_EQ(p.imageAt(0).getMasks().at(0).points()[0].x, 1.23457); }},
      {"vignetting_mode_other_than_5", imageChange([](SrcPanoImage& img) {
         img.setVigCorrMode(1);
         img.setRadialVigCorrCoeff({0.9, 0.1, 0, 0});
       }),
       [](const Panorama& p) {
         // Mode 1 returns as mode 5, and its coefficients are replaced by the neutral 1, 0, 0, 0
         // rather than being read under another mode.
         EXPECT_EQ(p.imageAt(0).getVigCorrMode(), 5);
         EXPECT_EQ(p.imageAt(0).getRadialVigCorrCoeff(), (std::vector<double>{1, 0, 0, 0}));
       }},
      {"option_word_keeps_first_word",
       optionChange([](PanoramaOptions& o) { o.outputImageType = "tif big"; }),
       [](const Panorama& p) { EXPECT_EQ(p.outputOptions().outputImageType, "tif"); }},
      {"option_text_blank_runs",
       optionChange([](PanoramaOptions& o) { o.kjfuseOptions = " -a   -b "; }),
       [](const Panorama& p) { EXPECT_EQ(p.outputOptions().kjfuseOptions, "-a -b"); }},
      {"crop_factor_below_range", imageChange([](SrcPanoImage& img) { img.setCropFactor(0.0); }),
       [](const Panorama& p) { EXPECT_EQ(p.imageAt(0).getCropFactor(), 1.0); }},
      {"auto_centre_without_crop", imageChange([](SrcPanoImage& img) { img.setAutoCenterCrop(true); }),
       [](const Panorama& p) { EXPECT_FALSE(p.imageAt(0).getAutoCenterCrop()); }},
      {"rectangle_crop_on_circular_projection", imageChange([](SrcPanoImage& img) {
         img.setProjection(2);
         img.setCropMode(1);
         img.setCropRect(vigra::Rect2D(1, 1, 50, 50));
       }),
       [](const Panorama& p) { EXPECT_EQ(p.imageAt(0).getCropMode(), 2); }},
      {"image_gamma_not_written", imageChange([](SrcPanoImage& img) { img.setGamma(2.2); }),
       [](const Panorama& p) { EXPECT_EQ(p.imageAt(0).getGamma(), 1.0); }},
      {"tiff_crop_switch_of_other_formats", optionChange([](PanoramaOptions& o) {
         o.outputFormat = 1;
         o.tiffSaveCropped = true;
       }),
       [](const Panorama& p) { EXPECT_FALSE(p.outputOptions().tiffSaveCropped); }},
      {"control_point_15_digits", [](Panorama& pano) {
         // With 15 digits, 1/3 is written as 0.333333333333333, which is a different double from
         // 1.0 / 3.0. The exact comparison below shows that the rest is lost.
         pano.appendControlPoint(ControlPoint(0, 1.0 / 3.0, 1, 0, 2, 3));
       },
       [](const Panorama& p) { EXPECT_EQ(p.controlPointAt(0).x1, 0.333333333333333); }},
      {"selection_of_linked_variable", [](Panorama& pano) {
         pano.appendImage(photo("second"));
         pano.linkYaw(0, 1);
         // The selection has one entry for each image, so it follows the append. Image 1's "y"
         // belongs to image 0's chain and does not come back; its unlinked "p" does.
         pano.assignOptimizeVariables({{"y"}, {"y", "p"}});
       },
       [](const Panorama& p) {
         EXPECT_EQ(p.optimizeVariables(), (OptimizeSelection{{"y"}, {"p"}}));
       }},
      {"output_file_not_written", optionChange([](PanoramaOptions& o) { o.outputFile = "out"; }),
       [](const Panorama& p) { EXPECT_EQ(p.outputOptions().outputFile, "panorama"); }},
  };
  for (const Case& c : cases) {
    // A failure inside writeText or readText reports the same source line for each case, so the
    // trace has to name the case.
    SCOPED_TRACE(c.name);
    Panorama pano;
    testing_panodata::fill(pano, 1);
    c.change(pano);
    Panorama back;
    readText(back, writeText(pano));
    c.expectBack(back);
  }
}

}  // namespace

namespace {

// A quoted pixel type with blanks was written back bare; its words then read as other keys.
TEST(ScriptRoundTrip, APixelTypeWithBlanksStaysOneValue) {
  // token is placed as it stands on the "p" line, and pixelType is the value expected after the
  // first and after the second reading.
  struct Case {
    const char* token;
    const char* pixelType;
  } cases[] = {
      {"T\"UINT8 k1 S10,20,30,40\"", "UINT8 k1 S10,20,30,40"},
      {"T\"a\tb\"", "a\tb"},
      {"TUINT16", "UINT16"},
      {"T\"FLOAT\"", "FLOAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    Panorama first;
    readText(first, std::string("p f2 w100 h50 v360 ") + c.token + "\n");
    EXPECT_EQ(first.outputOptions().outputPixelType, c.pixelType);
    const std::string written = writeText(first);
    Panorama second;
    readText(second, written);
    EXPECT_EQ(second.outputOptions().outputPixelType, c.pixelType);
    // If k1 and S10,20,30,40 from the first case were taken as keys of their own, the colour
    // correction and the output region would no longer be 0 and the full 100 by 50 canvas.
    EXPECT_EQ(second.outputOptions().colorCorrection, 0);
    EXPECT_EQ(second.outputOptions().outputRegion, vigra::Rect2D(0, 0, 100, 50));
    EXPECT_EQ(writeText(second), written);
  }
}

}  // namespace

namespace {

// A later "p" line changes what an earlier one set; the document read is then what is written,
// and writing what was read and reading it again must be a fixed point ("p f1 w1\np f2" once
// came back as w1, then w2; w601 as w601, then w602).
TEST(ScriptRoundTrip, TwoPanoramaLinesReadAsOneDocument) {
  // Later lines change the projection without repeating the width, so the size set earlier must
  // carry over or be adapted. The last text does this twice.
  const char* const cases[] = {
      "p f1 w1\np f2",
      "p f1 w601\np f2",
      "p f1 w601 h300 v120\np f2",
      "p f2 w1000 h500 v360\np f1",
      "p f0 w3 v50\np f2 v360",
      "p f1 w7\np f4\np f2",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Panorama first;
    readText(first, text);
    const std::string written = writeText(first);
    Panorama second;
    readText(second, written);
    const std::string rewritten = writeText(second);
    EXPECT_EQ(rewritten, written);
    // Equal texts show that the second round is stable, but not that the first writing matched the
    // document. Comparing the sizes with the first document closes that gap.
    EXPECT_EQ(second.outputOptions().width, first.outputOptions().width);
    EXPECT_EQ(second.outputOptions().height, first.outputOptions().height);
  }
}

}  // namespace
