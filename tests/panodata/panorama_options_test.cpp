// output options: defaults, the format table, projections from libpano13, the size
// setters with their region rules, and the p-line and m-line.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "diagnostic_capture.h"
#include "panodata/PanoramaOptions.h"

using namespace ZerivBase;

namespace {

// Runs the printer into a string, so the tests can compare the p-line and m-line exactly, spaces
// and line ends included.
std::string scriptLines(const PanoramaOptions& o, bool forOptimizer) {
  std::ostringstream s;
  o.printScriptLine(s, forOptimizer);
  return s.str();
}

TEST(PanoramaOptions, ResetDefaults) {
  PanoramaOptions o;
  EXPECT_EQ(o.projection, 2);
  EXPECT_EQ(o.hfov, 360.0);
  EXPECT_EQ(o.width, 4000u);
  EXPECT_EQ(o.height, 2000u);
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(0, 0, 4000, 2000));
  EXPECT_EQ(o.outputFile, "panorama");
  EXPECT_EQ(o.outputFormat, 3);
  EXPECT_EQ(o.getOutputExtension(), "tif");
  EXPECT_EQ(o.outputJPEGQuality, 100);
  EXPECT_EQ(o.tiffCompression, "LZW");
  EXPECT_TRUE(o.tiffSaveCropped);
  EXPECT_EQ(o.blender, 2);
  EXPECT_EQ(o.remapper, 0);
  EXPECT_EQ(o.interpolator, 0);
  EXPECT_EQ(o.remapAcceleration, 1);
  EXPECT_EQ(o.photometricHuberSigma, 2.0 / 255.0);
  EXPECT_EQ(o.huberSigma, 2.0);
  EXPECT_TRUE(o.outputLDRBlended);
  EXPECT_FALSE(o.outputHDRStacks);
  EXPECT_EQ(o.outputImageTypeHDR, "exr");
  EXPECT_EQ(o.outputResponseParams, std::vector<float>(5, 0.0f));
  EXPECT_TRUE(o.outputPixelType.empty());
  EXPECT_FALSE(o.remapOnGpu);
  EXPECT_EQ(o.projectionFeatures.name, "Equirectangular");
  EXPECT_EQ(o.projectionFeatures.maxHFOV, 360.0);
  EXPECT_EQ(o.projectionFeatures.maxVFOV, 180.0);
  EXPECT_TRUE(o.projectionParameters.empty());

  // Moves several fields away from their defaults to show that reset restores them, and that the
  // two parameters of projection 10 disappear with the return to projection 2.
  o.setProjection(10);
  o.setWidth(1000, false);
  o.blender = 0;
  o.outputResponseParams = {1, 2, 3, 4, 5, 6, 7};
  o.reset();
  EXPECT_EQ(o.projection, 2);
  EXPECT_EQ(o.width, 4000u);
  EXPECT_EQ(o.blender, 2);
  EXPECT_TRUE(o.projectionParameters.empty());
  // reset brings the response parameters to five entries but keeps the existing values: seven are
  // cut to the first five, and a single 9 is padded with zeros.
  EXPECT_EQ(o.outputResponseParams, (std::vector<float>{1, 2, 3, 4, 5}));
  o.outputResponseParams = {9};
  o.reset();
  EXPECT_EQ(o.outputResponseParams, (std::vector<float>{9, 0, 0, 0, 0}));
}

TEST(PanoramaOptions, FormatTableRoundTripsByName) {
  // Both tables are indexed by format number, so inserting or reordering a format shifts the
  // expected values of the ones behind it.
  const char* const names[] = {"JPEG", "PNG", "TIFF", "TIFF_m", "TIFF_mask", "TIFF_multilayer",
                               "TIFF_multilayer_mask", "PICT", "PSD", "PSD_m", "PSD_mask", "PAN",
                               "IVR", "IVR_java", "VRML", "QTVR", "HDR", "HDR_m", "EXR", "EXR_m"};
  const char* const extensions[] = {"jpg", "png", "tif", "tif", "tif", "tif", "tif", "pict", "psd",
                                    "psd", "psd", "pan", "ivr", "IVR_java", "wrl", "mov", "hdr",
                                    "hdr", "exr", "exr"};
  PanoramaOptions o;
  for (int i = 0; i < PanoramaOptions::formatCount; ++i) {
    EXPECT_EQ(PanoramaOptions::getFormatName(i), names[i]);
    // Checks the reverse lookup for the same entry, so number to name to number ends where it
    // began.
    EXPECT_EQ(PanoramaOptions::getFormatFromName(names[i]), i);
    o.outputFormat = i;
    EXPECT_EQ(o.getOutputExtension(), extensions[i]);
  }
}

TEST(PanoramaOptions, UnknownFormatNamesGiveTiffMAndAnErrorLine) {
  // The lookup is case-sensitive and takes format names, not extensions: tiff_m differs from
  // TIFF_m only in case, and JPG is not the name JPEG.
  for (const char* name : {"tiff_m", "", "JPG"}) {
    // A fresh capture per name keeps the message of one round out of the next comparison.
    DiagnosticCapture capture;
    EXPECT_EQ(PanoramaOptions::getFormatFromName(name), 3) << name;
    // The expected text contains the source file and line of the message, so moving that statement
    // in PanoramaOptions.cpp makes this test fail until the number is updated.
    EXPECT_EQ(capture.text(), std::string("ERROR:  (panodata/PanoramaOptions.cpp:88) "
                                          "ZerivBase::PanoramaOptions::getFormatFromName(): "
                                          "could not parse format ") + name + "\n");
  }
}

TEST(PanoramaOptions, FormatNumbersOutsideTheTableAreRejected) {
  // Valid numbers are 0 to 19, so 20 and -1 are the nearest values outside on each side.
  EXPECT_THROW(PanoramaOptions::getFormatName(20), std::out_of_range);
  EXPECT_THROW(PanoramaOptions::getFormatName(-1), std::out_of_range);
  PanoramaOptions o;
  // The format is a plain field and accepts 42; the range is checked when the extension is looked
  // up.
  o.outputFormat = 42;
  EXPECT_THROW(o.getOutputExtension(), std::out_of_range);
}

TEST(PanoramaOptions, ProjectionsComeFromLibpano13WithinTheTwelve) {
  const char* const names[] = {"Rectilinear", "Cylindrical", "Equirectangular", "Fisheye",
                               "Stereographic", "Mercator", "Trans Mercator", "Sinusoidal",
                               "Lambert Cylindrical Equal Area", "Lambert Equal Area Azimuthal",
                               "Albers Equal Area Conic", "Miller Cylindrical"};
  PanoramaOptions o;
  for (int p = 0; p < PanoramaOptions::projectionCount; ++p) {
    o.setProjection(p);
    EXPECT_EQ(o.projection, p);
    EXPECT_EQ(o.projectionFeatures.name, names[p]);
    EXPECT_EQ(o.projectionFeatures.maxHFOV, 360.0) << p;
    EXPECT_EQ(o.projectionFeatures.maxVFOV, 180.0) << p;
    // Only projection 10 has parameters. The value list must have the matching length after each
    // change, so going on to 11 has to empty it again.
    EXPECT_EQ(o.projectionFeatures.numberOfParameters, p == 10 ? 2 : 0);
    EXPECT_EQ(o.projectionParameters.size(), p == 10 ? 2u : 0u);
  }
  // Numbers outside 0 to 11 select equirectangular, projection 2, instead of keeping the previous
  // projection or throwing.
  for (int p : {12, 21, 25, -1}) {
    o.setProjection(p);
    EXPECT_EQ(o.projection, 2) << p;
    EXPECT_EQ(o.projectionFeatures.name, "Equirectangular");
  }
}

TEST(PanoramaOptions, AlbersParametersUseTheLibraryDefaultsAndLimits) {
  PanoramaOptions o;
  o.setProjection(10);
  EXPECT_EQ(o.projectionFeatures.parm[0].name, "phi1");
  EXPECT_EQ(o.projectionFeatures.parm[1].name, "phi2");
  // libpano13 2.9.21 gives phi2 the default 60 , not 0: the library holds.
  EXPECT_EQ(o.projectionParameters, (std::vector<double>{0, 60}));
  // Each value is limited to the range of its parameter, so 120 becomes 90 and -120 becomes -90.
  o.setProjectionParameters({120, -120});
  EXPECT_EQ(o.projectionParameters, (std::vector<double>{90, -90}));
  // Three values do not match the two parameters of this projection, so the whole list is ignored
  // and the earlier values stay.
  o.setProjectionParameters({1, 2, 3});
  EXPECT_EQ(o.projectionParameters, (std::vector<double>{90, -90}));
  o.resetProjectionParameters();
  EXPECT_EQ(o.projectionParameters, (std::vector<double>{0, 60}));
}

TEST(PanoramaOptions, SetWidth) {
  // Projections 2 and 7 take even widths only and round up, 3001 to 3002. Projection 0 keeps 3001,
  // and a width that is already even is unchanged.
  struct Case { int projection; unsigned width; unsigned expected; };
  for (const Case& c : {Case{2, 3001, 3002}, Case{7, 3001, 3002}, Case{0, 3001, 3001},
                        Case{2, 3000, 3000}}) {
    PanoramaOptions o;
    o.setProjection(c.projection);
    o.setWidth(c.width, false);
    EXPECT_EQ(o.width, c.expected) << c.projection;
    EXPECT_EQ(o.height, 2000u);
    // A region that covered the full panorama must follow the new width and still cover it.
    EXPECT_EQ(o.outputRegion, vigra::Rect2D(0, 0, c.expected, 2000));
  }
  PanoramaOptions o;
  // Keeping the view scales the height with the width: 4000 to 2000 is a factor of 0.5, so 2000
  // rows become 1000.
  o.setWidth(2000, true);
  EXPECT_EQ(o.height, 1000u);
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(0, 0, 2000, 1000));
}

TEST(PanoramaOptions, SetWidthScalesAPartialRegion) {
  PanoramaOptions o;
  o.setProjection(0);
  o.setWidth(1000, false);
  o.setHeight(1000);
  o.setOutputRegion(vigra::Rect2D(100, 100, 900, 900));
  o.setWidth(2000, false);
  // The width doubles, so left and right go from 100 and 900 to 200 and 1800. Top and bottom stay,
  // because the height does not change without keeping the view.
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(200, 100, 1800, 900));
  o.setWidth(1000, true);
  EXPECT_EQ(o.height, 500u);
  // Now both directions are halved: the height goes from 1000 to 500, and with it top and bottom
  // from 100 and 900 to 50 and 450.
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(100, 50, 900, 450));
}

TEST(PanoramaOptions, SetWidthFromZeroDoesNotDivideByZero) {
  PanoramaOptions o;
  // Writing the fields directly bypasses the setters, which is how a zero width is reached here.
  o.width = 0;
  o.outputRegion = vigra::Rect2D(0, 0, 0, 2000);
  o.setWidth(3000, true);
  EXPECT_EQ(o.width, 3000u);
  // No scale can be formed from an old width of 0, so the height stays although keeping the view
  // was asked for.
  EXPECT_EQ(o.height, 2000u);
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(0, 0, 3000, 2000));
}

TEST(PanoramaOptions, SetHeight) {
  PanoramaOptions o;
  o.setHeight(0);
  // A height of 0 is raised to 1, so the panorama keeps at least one row.
  EXPECT_EQ(o.height, 1u);
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(0, 0, 4000, 1));

  PanoramaOptions p;
  p.setOutputRegion(vigra::Rect2D(0, 500, 4000, 1500));
  p.setHeight(1001);  // d = -999, shift -499
  // Half of -999 is cut towards zero, so 500 and 1500 move to 1 and 1001. Rounding to -500 would
  // give 0 and 1000 instead.
  EXPECT_EQ(p.outputRegion, vigra::Rect2D(0, 1, 4000, 1001));
}

TEST(PanoramaOptions, SetOutputRegionClipsToThePanorama) {
  PanoramaOptions o;
  o.setOutputRegion(vigra::Rect2D(-10, -10, 5000, 100));
  // Edges outside the canvas are pulled to it, -10 to 0 and 5000 to 4000; the bottom edge at 100
  // already lies inside.
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(0, 0, 4000, 100));
}

TEST(PanoramaOptions, FieldOfViewLimits) {
  struct Case { double v; double expected; };
  // The view is limited to 1 to 360 degrees, so zero and negative values give 1.
  for (const Case& c : {Case{400, 360}, Case{0, 1}, Case{-5, 1}, Case{90, 90}}) {
    PanoramaOptions o;
    o.setHorizontalFov(c.v, false);
    EXPECT_EQ(o.hfov, c.expected) << c.v;
  }
  // The question is answered for a projection number alone, so it also covers numbers from 12 up,
  // which setProjection does not select.
  for (int p : {0, 1, 2, 5, 7, 11, 12, 13, 16, 17, 18, 19}) EXPECT_TRUE(PanoramaOptions::canConvertFov(p));
  for (int p : {3, 4, 6, 8, 9, 10, 14, 15, 20, 21, -1}) EXPECT_FALSE(PanoramaOptions::canConvertFov(p));
}

TEST(PanoramaOptions, ScriptLinesOfTheDefaults) {
  PanoramaOptions o;
  // p0.00784314 is 2/255 printed with the stream's default six significant digits.
  EXPECT_EQ(scriptLines(o, false),
            "p f2 w4000 h2000 v360  E0 R0 n\"TIFF_m c:LZW r:CROP\"\n"
            "m g1 i0 f0 m2 p0.00784314\n");
  // The optimizer form leaves out the E and R tokens; the m-line is the same in both forms.
  EXPECT_EQ(scriptLines(o, true),
            "p f2 w4000 h2000 v360  n\"TIFF_m c:LZW r:CROP\"\n"
            "m g1 i0 f0 m2 p0.00784314\n");
}

TEST(PanoramaOptions, ScriptLinesWithEveryOptionalToken) {
  PanoramaOptions o;
  o.setProjection(10);
  // A nonzero colour correction makes the reference image appear as b3; it is set back to 0
  // further down and the token vanishes.
  o.colorCorrection = 2;
  o.colorReferenceImage = 3;
  o.outputExposureValue = 1.5;
  o.outputMode = 1;
  o.outputPixelType = "UINT16";
  // The S token lists left, right, top, bottom, not corner by corner: this region prints as
  // S10,3000,20,1900.
  o.setOutputRegion(vigra::Rect2D(10, 20, 3000, 1900));
  o.outputFormat = 0;
  o.outputJPEGQuality = 90;
  // The f token is one less than this setting: the default 1 prints f0, 2 prints f1, and 0 leaves
  // the token out.
  o.remapAcceleration = 2;
  o.optimizerFlagS = 1.0;
  o.gamma = 2.2;
  EXPECT_EQ(scriptLines(o, false),
            "p f10 w4000 h2000 v360  b3 E1.5 R1 TUINT16 S10,3000,20,1900 P\"0 60\" n\"JPEG q90\"\n"
            "m g2.2 i0 f1 m2 p0.00784314 s1\n");
  // For the optimizer the b, E, R, T and S tokens go, while the projection parameters and the
  // format stay.
  EXPECT_EQ(scriptLines(o, true),
            "p f10 w4000 h2000 v360  P\"0 60\" n\"JPEG q90\"\n"
            "m g2.2 i0 f1 m2 p0.00784314 s1\n");

  o.outputFormat = 1;
  o.remapAcceleration = 0;
  o.tiffSaveCropped = false;
  o.colorCorrection = 0;
  const std::string png = scriptLines(o, false);
  EXPECT_NE(png.find(" n\"PNG\"\n"), std::string::npos) << png;
  EXPECT_EQ(png.find(" b3"), std::string::npos);
  EXPECT_NE(png.find("\nm g2.2 i0 m2 "), std::string::npos) << png;
  // With cropping switched off above, the TIFF entry keeps its compression but has no r:CROP.
  o.outputFormat = 2;
  EXPECT_NE(scriptLines(o, false).find(" n\"TIFF c:LZW\"\n"), std::string::npos);
}

TEST(PanoramaOptions, CopiesAreMemberwise) {
  PanoramaOptions o;
  o.setProjection(10);
  o.setProjectionParameters({10, 20});
  o.outputFile = "x";
  PanoramaOptions copy(o);
  // The parameter list and the projection features must travel with the projection number, or a
  // copy would describe projection 10 with the wrong limits.
  EXPECT_EQ(copy.projectionParameters, o.projectionParameters);
  EXPECT_EQ(copy.projectionFeatures.name, "Albers Equal Area Conic");
  PanoramaOptions assigned;
  assigned = o;
  EXPECT_EQ(assigned.outputFile, "x");
  EXPECT_EQ(assigned.projection, 10);
}

}  // namespace

TEST(PanoramaOptions, SetWidthKeepingTheViewKeepsOneRow) {
  PanoramaOptions o;
  o.setProjection(0);
  o.setWidth(600, false);
  o.setHeight(2);
  o.setWidth(1, true);  // scale 1/600 would round the height to 0
  // Two rows times 1/600 is about 0.003, so the lower limit of one row has to apply after the
  // scaling too.
  EXPECT_GE(o.height, 1u);
}
