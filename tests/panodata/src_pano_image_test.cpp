// source images: setters with rules, focal-length conversions (with the crop-factor
// fault mended), crop and mask tests, access by script code and the companion links.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "diagnostic_capture.h"
#include "panodata/SrcPanoImage.h"

using namespace ZerivBase;

namespace {

constexpr double kPi = 3.141592653589793;

// Builds a four-cornered mask from its edges, running from the top left by way of the top right,
// so the outline does not cross itself. The default type is 0.
ImageMask square(double left, double top, double right, double bottom, int type = 0) {
  ImageMask m;
  m.setMaskType(type);
  m.setPoints({DoublePoint(left, top), DoublePoint(right, top), DoublePoint(right, bottom),
               DoublePoint(left, bottom)});
  return m;
}

TEST(SrcPanoImage, SetSizeOnANewImageCoversTheWholeImage) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(4000, 3000));
  // A new image has crop mode 0, in which the crop rectangle follows the size.
  EXPECT_EQ(img.getCropRect(), vigra::Rect2D(0, 0, 4000, 3000));

  img.setCropMode(1);
  img.setCropRect(vigra::Rect2D(10, 10, 20, 20));
  img.setSize(vigra::Size2D(100, 100));  // crop mode 1: the rectangle stays
  EXPECT_EQ(img.getCropRect(), vigra::Rect2D(10, 10, 20, 20));
}

TEST(SrcPanoImage, SetSizeLeavesTheSizeChain) {
  SrcPanoImage a, b, c;
  b.setSize(vigra::Size2D(10, 10));
  // Linking takes over the other image's value, so b's own 10 by 10 gives way to a's 0 by 0.
  b.linkSize(a);
  c.linkSize(a);
  a.setSize(vigra::Size2D(300, 200));
  // setSize takes a out of the chain before storing the new size. The other two stay linked to
  // each other and keep the old 0 by 0.
  EXPECT_FALSE(a.sharesLinkWithSize(b));
  EXPECT_TRUE(b.sharesLinkWithSize(c));
  EXPECT_EQ(b.getSize(), vigra::Size2D(0, 0));
  EXPECT_EQ(c.getSize(), vigra::Size2D(0, 0));
}

TEST(SrcPanoImage, CropModeZeroResetsTheLinkedCropRectangles) {
  SrcPanoImage a, b;
  a.setSize(vigra::Size2D(400, 300));
  a.setCropMode(1);
  a.setCropRect(vigra::Rect2D(1, 2, 3, 4));
  b.linkCropRect(a);
  // Setting a mode other than 0 leaves the rectangle alone, even when the mode was already set.
  a.setCropMode(1);
  EXPECT_EQ(a.getCropRect(), vigra::Rect2D(1, 2, 3, 4));
  a.setCropMode(0);
  EXPECT_EQ(a.getCropRect(), vigra::Rect2D(0, 0, 400, 300));
  // The rectangle reset by mode 0 passes through the link. b receives a's full image of 400 by
  // 300, although its own size was never set.
  EXPECT_EQ(b.getCropRect(), vigra::Rect2D(0, 0, 400, 300));
}

TEST(SrcPanoImage, FocalLengthConversions) {
  const vigra::Size2D size(3000, 2000);
  const double hfov = SrcPanoImage::calcHFOV(0, 18, 1.5, size);
  // For a 3:2 image and crop factor 1.5 the sensor is 36 / 1.5 = 24 mm wide, so half of it is 12
  // mm. At 18 mm that gives 2 * atan(12 / 18), about 67.38 degrees.
  EXPECT_NEAR(hfov, 2 * std::atan(12.0 / 18.0) * 180 / kPi, 1e-12);
  EXPECT_NEAR(hfov, 67.38, 0.01);
  EXPECT_NEAR(SrcPanoImage::calcFocalLength(0, hfov, 1.5, size), 18.0, 1e-12);
  // For projection 2 the image width is focal length times angle: 180 degrees is pi, so the result
  // is 24 / pi, about 7.64 mm.
  EXPECT_NEAR(SrcPanoImage::calcFocalLength(2, 180, 1.5, size), 24 / kPi, 1e-12);
  // Every supported projection converts back and forth.
  for (int p : {0, 1, 2, 3, 4, 8, 10, 20, 21}) {
    const double h = SrcPanoImage::calcHFOV(p, 10, 1.6, size);
    EXPECT_NEAR(SrcPanoImage::calcFocalLength(p, h, 1.6, size), 10.0, 1e-10) << p;
  }
}

TEST(SrcPanoImage, UnsupportedProjectionsWarn) {
  DiagnosticCapture capture;
  // The fallbacks differ: an unsupported projection gives 360 degrees as field of view but 0 as
  // focal length.
  EXPECT_EQ(SrcPanoImage::calcHFOV(5, 18, 1.5, vigra::Size2D(3000, 2000)), 360.0);
  EXPECT_EQ(SrcPanoImage::calcFocalLength(9, 50, 1.5, vigra::Size2D(3000, 2000)), 0.0);
  const std::string text = capture.text();
  // The message is checked in two pieces around the source line number, so that moving code in
  // SrcPanoImage.cpp does not break the test.
  EXPECT_NE(text.find("WARN:  (panodata/SrcPanoImage.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find(") ZerivBase::SrcPanoImage::calcHFOV(): Focal length calculations only "
                      "supported with rectilinear and fisheye images\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ZerivBase::SrcPanoImage::calcFocalLength(): "), std::string::npos);
}

// Mended fault: with the default crop factor 0 the sensor width is infinite.
TEST(SrcPanoImage, ConversionsWithoutAUsableSensorGiveNoResult) {
  struct Case {
    const char* what;
    double cropFactor;
    vigra::Size2D size;
    // Passed as the focal length to calcHFOV and as the field of view to calcFocalLength.
    double focalOrHfov;
  };
  const Case cases[] = {
      {"crop factor 0", 0.0, {3000, 2000}, 18},
      {"negative crop factor", -1.5, {3000, 2000}, 18},
      {"width 0", 1.5, {0, 2000}, 18},
      {"height 0", 1.5, {3000, 0}, 18},
      {"focal length / HFOV 0", 1.5, {3000, 2000}, 0},
  };
  for (const Case& c : cases) {
    for (int p : {0, 3}) {
      EXPECT_EQ(SrcPanoImage::calcHFOV(p, c.focalOrHfov, c.cropFactor, c.size), 0.0) << c.what;
      EXPECT_EQ(SrcPanoImage::calcFocalLength(p, c.focalOrHfov, c.cropFactor, c.size), 0.0) << c.what;
    }
  }
  SrcPanoImage fisheye;
  fisheye.setProjection(3);
  fisheye.setSize(vigra::Size2D(3000, 2000));
  fisheye.setFocalLength(8);  // crop factor still 0
  // The conversion yields 0, and setFocalLength must then keep the previous field of view, here
  // the default 50, instead of storing the 0.
  EXPECT_EQ(fisheye.getHFOV(), 50.0);

  SrcPanoImage narrow;
  narrow.setSize(vigra::Size2D(0, 2000));
  narrow.setCropFactor(1.5);
  narrow.setFocalLength(18);
  EXPECT_EQ(narrow.getHFOV(), 50.0);
}

TEST(SrcPanoImage, SetFocalLengthAndCropFactorReachTheChain) {
  SrcPanoImage a, b;
  for (SrcPanoImage* img : {&a, &b}) img->setSize(vigra::Size2D(3000, 2000));
  a.setCropFactor(1.5);
  b.linkHFOV(a);
  b.linkCropFactor(a);
  a.setFocalLength(18);
  EXPECT_NEAR(b.getHFOV(), 67.38, 0.01);
  // Taken before the crop factor changes, because the focal length is worked out from the field of
  // view and the crop factor together.
  const double focal = a.calcFocalLength();
  a.setCropFactorKeepFocalLength(focal, 1.0);
  EXPECT_EQ(b.getCropFactor(), 1.0);
  // With crop factor 1 the sensor is 36 mm wide, so 18 mm now gives 2 * atan(18 / 18) = 90
  // degrees, and the linked image follows.
  EXPECT_NEAR(b.getHFOV(), SrcPanoImage::calcHFOV(0, 18, 1.0, vigra::Size2D(3000, 2000)), 1e-12);
  EXPECT_NEAR(a.calcFocalLength(), 18.0, 1e-12);
}

TEST(SrcPanoImage, FullHorizontalCircle) {
  struct Case { int projection; double hfov; bool full; };
  // Needs both a suitable projection and the full 360 degrees: 359.9999 is not rounded up, and
  // projections 0 and 2 do not count even at 360.
  for (const Case& c : {Case{4, 360, true}, Case{1, 360, true}, Case{4, 359.9999, false},
                        Case{0, 360, false}, Case{2, 360, false}}) {
    SrcPanoImage img;
    img.setProjection(c.projection);
    img.setHFOV(c.hfov);
    EXPECT_EQ(img.isFullHorizontalCircle(), c.full) << c.projection << " " << c.hfov;
  }
  SrcPanoImage img;
  for (int p : {2, 20}) { img.setProjection(p); EXPECT_TRUE(img.isCircularCropProjection()); }
  for (int p : {0, 3, 21}) { img.setProjection(p); EXPECT_FALSE(img.isCircularCropProjection()); }
}

TEST(SrcPanoImage, InsideCropArea) {
  struct Case { int mode; vigra::Size2D size; vigra::Rect2D crop; int x, y; bool inside; };
  // In mode 1 the left and top edges are inside, the right and bottom edges outside. In mode 2 the
  // circle sits at the rectangle's centre with half the shorter side as radius: for 200 by 100
  // that is (100, 50) and 50, so (100, 1) at distance 49 is inside and (100, 0) at 50 is not.
  // Modes 3 and -1 contain none of the tested points.
  const Case cases[] = {
      {1, {200, 300}, {10, 20, 110, 220}, 10, 20, true},
      {1, {200, 300}, {10, 20, 110, 220}, 110, 20, false},
      {1, {200, 300}, {10, 20, 110, 220}, 10, 220, false},
      {2, {200, 100}, {0, 0, 200, 100}, 100, 1, true},
      {2, {200, 100}, {0, 0, 200, 100}, 100, 0, false},  // on the circle
      {2, {200, 100}, {0, 0, 200, 100}, 151, 50, false},
      {2, {200, 100}, {0, 0, 300, 300}, 150, 150, false},  // circle centre, outside the image
      {3, {200, 100}, {0, 0, 200, 100}, 100, 50, false},
      {-1, {200, 100}, {0, 0, 200, 100}, 100, 50, false},
  };
  for (const Case& c : cases) {
    SrcPanoImage img;
    // The size goes first: while the mode is 0, setSize would overwrite the crop rectangle.
    img.setSize(c.size);
    img.setCropMode(c.mode);
    img.setCropRect(c.crop);
    EXPECT_EQ(img.isInsideCropArea(c.x, c.y), c.inside) << c.mode << " " << c.x << "," << c.y;
  }
}

TEST(SrcPanoImage, ActiveMasksExcludePixelsUnlessIgnored) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(100, 100));
  EXPECT_FALSE(img.isInsideActiveMasks(15, 15));
  img.addActiveMask(square(10, 10, 20, 20));
  EXPECT_TRUE(img.hasActiveMasks());
  EXPECT_TRUE(img.isInsideActiveMasks(15, 15));
  // The third argument says whether active masks are ignored. The same pixel is outside when they
  // count and inside when they do not.
  EXPECT_FALSE(img.isInsideCropArea(15, 15, false));
  EXPECT_TRUE(img.isInsideCropArea(15, 15, true));
  EXPECT_TRUE(img.isInsideCropArea(50, 50, false));
  img.clearActiveMasks();
  EXPECT_FALSE(img.hasActiveMasks());
}

TEST(SrcPanoImage, MaskListsFollowTheirLinks) {
  SrcPanoImage a, b;
  b.linkMasks(a);
  EXPECT_FALSE(a.hasMasks());
  a.addMask(square(0, 0, 5, 5));
  a.addMask(square(0, 0, 5, 5, ImageMask::Positive));
  ASSERT_EQ(b.getMasks().size(), 2u);
  EXPECT_TRUE(b.hasPositiveMasks());
  // Active masks are a separate list, so adding to the shared mask list does not fill it.
  EXPECT_FALSE(b.hasActiveMasks());
}

TEST(SrcPanoImage, GetVarAndSetVarByCode) {
  SrcPanoImage img;
  // These fractions are exact as float, so getVar can be compared without a tolerance.
  img.setEMoRParams({0.5f, 1.5f, 2.5f, 3.5f, 4.5f});
  img.setRadialDistortion({0.1, 0.2, 0.3, 1.0});
  img.setRadialDistortionCenterShift(DoublePoint(1, 2));
  img.setShear(DoublePoint(3, 4));
  img.setRadialVigCorrCenterShift(DoublePoint(5, 6));
  struct Case { const char* name; double value; };
  // "cx" gives the same value as "c", because the first letter alone picks the element.
  const Case cases[] = {{"v", 50}, {"Ra", 0.5}, {"Rc", 2.5}, {"Re", 4.5}, {"a", 0.1},
                        {"c", 0.3}, {"cx", 0.3}, {"d", 1}, {"e", 2}, {"g", 3}, {"t", 4},
                        {"Va", 1}, {"Vb", 0}, {"Vx", 5}, {"Vy", 6}, {"Er", 1}, {"Eb", 1}};
  for (const Case& c : cases) EXPECT_EQ(img.getVar(c.name), c.value) << c.name;

  img.setVar("Rc", 0.1);
  EXPECT_EQ(img.getEMoRParams()[2], 0.1f);
  // The parameters are stored as float, so 0.1 comes back as the double value of 0.1f, which is
  // not equal to 0.1.
  EXPECT_EQ(img.getVar("Rc"), static_cast<double>(0.1f));
  img.setVar("d", 3);
  // "d" and "e" are the two halves of one point; setting one must keep the other.
  EXPECT_EQ(img.getRadialDistortionCenterShift(), DoublePoint(3, 2));
  img.setVar("e", 4);
  EXPECT_EQ(img.getRadialDistortionCenterShift(), DoublePoint(3, 4));
  img.setVar("bq", 0.7);  // first-letter rule: element 1
  EXPECT_EQ(img.getRadialDistortion(), (std::vector<double>{0.1, 0.7, 0.3, 1.0}));
  img.setVar("TrZ", 2.5);
  EXPECT_EQ(img.getZ(), 2.5);
}

TEST(SrcPanoImage, UnknownCodesAreLoggedAndChangeNothing) {
  DiagnosticCapture capture;
  SrcPanoImage img;
  EXPECT_EQ(img.getVar("Gamma"), 0.0);
  EXPECT_EQ(img.getVar("w"), 0.0);
  // A snapshot of the coded values, compared one by one after the refused setVar.
  const NamedVariables before = img.toNamedVariables();
  img.setVar("f", 3);
  const NamedVariables after = img.toNamedVariables();
  for (const auto& entry : before) EXPECT_EQ(after.at(entry.first).getValue(), entry.second.getValue());
  const std::string text = capture.text();
  EXPECT_NE(text.find("ERROR:  (panodata/SrcPanoImage.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find(") ZerivBase::SrcPanoImage::getVar(): Unknown variable Gamma\n"), std::string::npos);
  EXPECT_NE(text.find("ZerivBase::SrcPanoImage::getVar(): Unknown variable w\n"), std::string::npos);
  EXPECT_NE(text.find(") ZerivBase::SrcPanoImage::setVar(): Unknown variable f\n"), std::string::npos);
}

TEST(SrcPanoImage, ShortListsAreRefusedByCode) {
  DiagnosticCapture capture;
  SrcPanoImage img;
  img.setRadialDistortion({0.1});
  EXPECT_EQ(img.getVar("c"), 0.0);
  img.setVar("c", 5);
  // "c" is the third element of a list that holds one. Reading gives 0, and writing is refused
  // instead of lengthening the list.
  EXPECT_EQ(img.getRadialDistortion(), std::vector<double>{0.1});
  NamedVariables vars = img.toNamedVariables();
  EXPECT_EQ(vars.count("a"), 1u);
  // Codes without an element behind them are left out of the map, so a caller has to look before
  // using at().
  EXPECT_EQ(vars.count("c"), 0u);
  EXPECT_NE(capture.text().find("ERROR: "), std::string::npos);
}

TEST(SrcPanoImage, SetVarReachesLinkedImages) {
  SrcPanoImage a, b, c;
  b.linkHFOV(a);
  c.linkHFOV(a);
  // Set on an image that is not the one the others linked to: the value still reaches the whole
  // chain.
  b.setVar("v", 70);
  for (SrcPanoImage* img : {&a, &b, &c}) EXPECT_EQ(img->getHFOV(), 70.0);
}

TEST(SrcPanoImage, NamedVariablesOfANewImage) {
  SrcPanoImage img;
  const NamedVariables vars = img.toNamedVariables();
  // In the map's key order, which compares characters by code, so capitals come before small
  // letters.
  const std::vector<std::string> names = {"Eb", "Eev", "Er", "Ra", "Rb", "Rc", "Rd", "Re", "TrX",
                                          "TrY", "TrZ", "Va", "Vb", "Vc", "Vd", "Vx", "Vy", "a",
                                          "b", "c", "d", "e", "g", "j", "p", "r", "t", "v", "y"};
  std::vector<std::string> keys;
  for (const auto& entry : vars) {
    keys.push_back(entry.first);
    EXPECT_EQ(entry.second.getName(), entry.first);
  }
  EXPECT_EQ(keys, names);
  EXPECT_EQ(vars.at("v").getValue(), 50.0);
  EXPECT_EQ(vars.at("Va").getValue(), 1.0);
  EXPECT_EQ(vars.at("Vb").getValue(), 0.0);
  EXPECT_EQ(vars.at("a").getValue(), 0.0);
  EXPECT_EQ(vars.at("Er").getValue(), 1.0);

  NamedVariables one;
  img.addVariablesOf(IVE_Shear, one);
  img.addVariablesOf(IVE_Gamma, one);  // uncoded: nothing
  // The shear gives two entries, "g" and "t".
  EXPECT_EQ(one.size(), 2u);
}

TEST(SrcPanoImage, ExposureAndVignettingCentre) {
  SrcPanoImage img;
  img.setExposureValue(1);
  // The exposure is 2 to the power of minus the exposure value: 1 gives 0.5 and -2 gives 4.
  EXPECT_EQ(img.getExposure(), 0.5);
  img.setExposureValue(-2);
  EXPECT_EQ(img.getExposure(), 4.0);
  img.setSize(vigra::Size2D(101, 51));
  img.setRadialVigCorrCenterShift(DoublePoint(2, -1));
  // The centre is (size - 1) / 2 plus the shift: (50, 25) for 101 by 51, moved by (2, -1) to (52,
  // 24).
  EXPECT_EQ(img.getRadialVigCorrCenter(), DoublePoint(52, 24));
}

TEST(SrcPanoImage, CopiesCarryValuesButNoLinks) {
  SrcPanoImage a, b;
  b.linkYaw(a);
  a.setYaw(30);
  // Copied from a linked image: the copy gets the shared yaw of 30 but stays outside the chain, so
  // changing it below does not touch a.
  SrcPanoImage copy(b);
  EXPECT_EQ(copy.getYaw(), 30.0);
  EXPECT_FALSE(copy.sharesLinkWithYaw(a));
  copy.setYaw(5);
  EXPECT_EQ(a.getYaw(), 30.0);
  SrcPanoImage assigned;
  assigned = a;
  EXPECT_EQ(assigned.getYaw(), 30.0);
  EXPECT_FALSE(assigned.sharesLinkWithYaw(a));
  {
    SrcPanoImage c;
    c.linkYaw(a);
  }  // c leaves the chain
  // Setting the yaw walks the chain after c is destroyed, so c's destructor must have taken it
  // out.
  a.setYaw(1);
  EXPECT_EQ(b.getYaw(), 1.0);
}

TEST(SrcPanoImage, CompanionLinks) {
  SrcPanoImage a, b;
  a.setVigCorrMode(1);
  a.setRadialVigCorrCoeff({1, 2, 3, 4});
  // The "With" form links the vignetting mode along with the coefficients, since the mode decides
  // how they are read; unlinking the coefficients below releases both.
  b.linkRadialVigCorrCoeffWith(a);
  EXPECT_EQ(b.getVigCorrMode(), 1);
  EXPECT_TRUE(b.sharesLinkWithVigCorrMode(a));
  EXPECT_TRUE(b.sharesLinkWithRadialVigCorrCoeff(a));
  b.unlinkRadialVigCorrCoeff();
  EXPECT_FALSE(b.sharesLinkWithVigCorrMode(a));
  EXPECT_FALSE(b.sharesLinkWithRadialVigCorrCoeff(a));

  b.linkRadialVigCorrCenterShiftWith(a);
  EXPECT_TRUE(b.sharesLinkWithVigCorrMode(a));
  // The mode can be released on its own without breaking the link of the centre shift.
  b.unlinkVigCorrMode();
  EXPECT_TRUE(b.sharesLinkWithRadialVigCorrCenterShift(a));
  b.unlinkRadialVigCorrCenterShift();
  EXPECT_FALSE(b.sharesLinkWithRadialVigCorrCenterShift(a));

  b.linkEMoRParams(a);  // the plain link: ResponseType stays apart
  b.linkResponseType(a);
  // The qualified call runs the base class version, which releases the EMoR parameters alone and
  // leaves the response type linked. The version of SrcPanoImage called below releases both.
  b.BaseSrcPanoImage::unlinkEMoRParams();
  EXPECT_TRUE(b.sharesLinkWithResponseType(a));
  b.linkEMoRParams(a);
  b.unlinkEMoRParams();  // with its companion
  EXPECT_FALSE(b.sharesLinkWithEMoRParams(a));
  EXPECT_FALSE(b.sharesLinkWithResponseType(a));
}

}  // namespace
