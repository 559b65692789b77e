/*
 * Checks the mapping of points between a photo and a panorama, in both directions, and the
 * libpano13 settings and image descriptions it is built from. A transform is first initialised for
 * one direction and then maps points; before that, or after a failed initialisation, mapping
 * returns false and gives (-1, -1). Helpers build photos, panorama options and variable tables,
 * which the tests feed either to the init functions or straight to the stack builder. Later tests
 * sweep source formats and panorama projections for round trips, and check that an initialised
 * transform is not changed by mapping, so that threads can share it.
 */
#include "algorithms/PTools/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/PTools/Pano13Images.h"
#include "zeriv_utils/diagnostics.h"

namespace {

using namespace ZerivBase;
using ZerivBase::PTools::Transform;

SrcPanoImage photo(int w, int h, int projection, double hfov) {
  SrcPanoImage img;
  img.setSize(vigra::Size2D(w, h));
  img.setProjection(projection);
  img.setHFOV(hfov);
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

// A full set of variables that leaves the geometry neutral, with a field of view of 50 degrees.
// Overrides replace single values: {"a", 0.01} changes a and keeps the rest. The full set matters
// because the stack builder throws when a name is missing.
NamedVariables table(const std::map<std::string, double>& overrides = {}) {
  std::map<std::string, double> values{{"v", 50}, {"y", 0}, {"p", 0}, {"r", 0}, {"a", 0}, {"b", 0}, {"c", 0},
                                       {"d", 0},  {"e", 0}, {"g", 0}, {"t", 0}, {"TrX", 0}, {"TrY", 0}, {"TrZ", 0}};
  for (const auto& kv : overrides) values[kv.first] = kv.second;
  NamedVariables vars;
  for (const auto& kv : values) vars.insert({kv.first, Variable(kv.first, kv.second)});
  return vars;
}

class CaptureDiagnostics {
 public:
  // out_ is declared before old_, so the stream exists by the time it is installed here. The
  // destructor puts the old stream back before out_ is destroyed.
  CaptureDiagnostics() : old_(zeriv_utils::setDiagnosticStream(&out_)) {}
  ~CaptureDiagnostics() { zeriv_utils::setDiagnosticStream(old_); }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::ostream* old_;
};

TEST(Transform, WorkedExampleHalfPixelConvention) {
  // A 4000 x 3000 photo into a 2000 x 1000 equirectangular panorama.
  SrcPanoImage img = photo(4000, 3000, 0, 60);
  img.setYaw(12);
  // A nonzero b makes the mapping nonlinear, so the comparison below covers the radial step as
  // well as the rotation.
  img.setRadialDistortion({0.0, -0.02, 0.0, 1.0});
  const PanoramaOptions opts = panorama(2, 360, 2000, 1000);
  Transform t;
  t.initPanoToImage(img, opts);
  for (const DoublePoint& p : {DoublePoint(999.5, 499.5), DoublePoint(1100, 520), DoublePoint(1050.25, 400)}) {
    double x = 0, y = 0;
    ASSERT_TRUE(t.mapImageCoordinate(x, y, p.x, p.y));
    // The panorama centre (999.5, 499.5) is the step list's (0, 0); the photo's centre is
    // (1999.5, 1499.5).
    DoublePoint steps;
    // mapPoint works on centred coordinates and mapImageCoordinate on pixels. The photo offset is
    // 4000 / 2 - 0.5 = 1999.5, and the match is exact because both calls must run the same steps.
    ASSERT_TRUE(t.mapPoint(steps, DoublePoint(p.x - 999.5, p.y - 499.5)));
    EXPECT_EQ(steps.x + 1999.5, x);
    EXPECT_EQ(steps.y + 1499.5, y);
  }
  // Yaw 12 puts the photo's centre 12 degrees right of the panorama's.
  Transform inv;
  inv.initImageToPano(img, opts);
  double x = 0, y = 0;
  ASSERT_TRUE(inv.mapImageCoordinate(x, y, 1999.5, 1499.5));
  // 2000 pixels cover 360 degrees, so 12 degrees are 66.67 pixels and x is about 1066.17.
  EXPECT_NEAR(999.5 + 12 * 2000 / 360.0, x, 1e-6);
  EXPECT_NEAR(499.5, y, 1e-6);
}

// A script or parameter set can hold any yaw; 1e30 kept libpano13's rotation step adding whole
// turns for ever. Whole turns more or less map the same; a yaw beyond any turn maps at all.
TEST(Transform, YawOfManyTurnsMapsLikeItsRemainder) {
  const PanoramaOptions opts = panorama(2, 360, 2000, 1000);
  // Each pair differs by whole turns: 7212 is 12 plus twenty turns, -1092 is -12 minus three.
  // Negative yaws keep their sign in the remainder.
  struct Case { double yaw; double sameAs; } cases[] = {
      {12 + 20 * 360.0, 12}, {-12 - 3 * 360.0, -12}, {361, 1}, {360, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    SrcPanoImage img = photo(400, 300, 0, 60), ref = img;
    img.setYaw(c.yaw);
    ref.setYaw(c.sameAs);
    Transform t, r;
    t.initImageToPano(img, opts);
    r.initImageToPano(ref, opts);
    double x = 0, y = 0, rx = 0, ry = 0;
    // (199.5, 149.5) is the centre of the 400 x 300 photo, where a yaw error shows directly as a
    // shift in x.
    ASSERT_TRUE(t.mapImageCoordinate(x, y, 199.5, 149.5));
    ASSERT_TRUE(r.mapImageCoordinate(rx, ry, 199.5, 149.5));
    EXPECT_NEAR(rx, x, 1e-6);
    EXPECT_NEAR(ry, y, 1e-6);
  }
  for (double yaw : {1e30, -1e30, 1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
    SCOPED_TRACE(yaw);
    SrcPanoImage img = photo(400, 300, 0, 60);
    img.setYaw(yaw);
    // Both directions have their own rotation step, so each one has to come back from such a yaw.
    for (bool toImage : {true, false}) {
      Transform t;
      if (toImage)
        t.initPanoToImage(img, opts);
      else
        t.initImageToPano(img, opts);
      double x = 0, y = 0;
      t.mapImageCoordinate(x, y, 199.5, 149.5);  // returns, whatever it maps to
    }
  }
}

TEST(Transform, PointOutsideTheDomainGivesMinusOne) {
  // The corner of a sinusoidal panorama lies outside the projection.
  Transform t;
  t.initPanoToImage(photo(400, 300, 0, 60), panorama(7, 360, 1000, 500));
  // The starting 7 proves that a failed mapping writes -1 and does not just leave the outputs
  // alone.
  double x = 7, y = 7;
  EXPECT_FALSE(t.mapImageCoordinate(x, y, 0, 0));
  EXPECT_EQ(-1.0, x);
  EXPECT_EQ(-1.0, y);
  // The same transform still maps the panorama centre, so one failed point does not spoil it for
  // later ones.
  EXPECT_TRUE(t.mapImageCoordinate(x, y, 499.5, 249.5));
  // Non-finite input never reaches libpano13 (its rotation step would not return).
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(t.mapImageCoordinate(x, y, bad, 10));
    EXPECT_EQ(-1.0, x);
    DoublePoint out;
    EXPECT_FALSE(t.mapPoint(out, DoublePoint(10, bad)));
  }
}

TEST(Transform, UnusableBeforeInitialisationAndForImpossibleViews) {
  Transform fresh;
  double x = 7, y = 7;
  EXPECT_FALSE(fresh.mapImageCoordinate(x, y, 1, 1));
  EXPECT_EQ(-1.0, x);
  EXPECT_EQ(-1.0, y);

  // A rectilinear view of 360 degrees does not exist: an error line, and nothing is mapped
  // (libpano13 would loop for ever on it).
  struct Case { int srcProjection; double srcHfov; int panoProjection; double panoHfov; } cases[] = {
      {0, 60, 0, 360}, {0, 200, 2, 360}, {0, 60, 4, 360},
  };
  // The cases put the impossible angle on either side: the panorama in the first and third, the
  // photo with its 200 degrees in the second. A rectilinear view has to stay below 180 degrees.
  for (const auto& c : cases) {
    CaptureDiagnostics diag;
    Transform t;
    t.initPanoToImage(photo(400, 300, c.srcProjection, c.srcHfov), panorama(c.panoProjection, c.panoHfov, 800, 400));
    EXPECT_FALSE(t.mapImageCoordinate(x, y, 400, 200));
    // Position 0 means that the text begins with the error line and nothing was printed before it.
    EXPECT_EQ(0u, diag.text().find("ERROR: ")) << diag.text();
    EXPECT_NE(std::string::npos, diag.text().find("does not fit the projection"));
  }
}

TEST(Transform, MissingVariableThrows) {
  NamedVariables vars = table();
  vars.erase("TrY");
  CaptureDiagnostics diag;
  // The log sink is silenced for the expected failure. EXPECT_THROW catches the exception inside
  // this function, so the line that restores the sink is still reached.
  zeriv_utils::ToolkitLogSink old = zeriv_utils::setToolkitLogSink([](zeriv_utils::LogLevel, const std::string&) {});
  Transform t;
  EXPECT_THROW(t.buildPanoToImageStack(vigra::Diff2D(400, 300), vars, 0, vigra::Diff2D(800, 400), 2, {}, 360,
                                       vigra::Diff2D(400, 300)),
               std::out_of_range);
  zeriv_utils::setToolkitLogSink(old);
  double x, y;
  // A build that threw halfway must leave the transform unusable, not with a partial list of
  // steps.
  EXPECT_FALSE(t.mapImageCoordinate(x, y, 400, 200));
}

TEST(Transform, CorrectionSettings) {
  struct Case {
    const char* name;
    std::map<std::string, double> vars;
    int radial, vertical, horizontal, shear, trans;
  } cases[] = {
      {"none", {}, 0, 0, 0, 0, 0},
      {"a only", {{"a", 0.01}}, 1, 0, 0, 0, 0},
      {"NaN counts", {{"c", std::nan("")}}, 1, 0, 0, 0, 0},
      {"e only", {{"e", 5}}, 0, 1, 0, 0, 0},
      {"d only", {{"d", -3}}, 0, 0, 1, 0, 0},
      {"shear t", {{"t", 0.001}}, 0, 0, 0, 1, 0},
      {"TrZ only", {{"TrZ", 0.5}}, 0, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    cPrefs p;
    PTools::fillPano13CorrectionPrefs(p, table(c.vars));
    EXPECT_EQ(c.radial, p.radial) << c.name;
    EXPECT_EQ(c.vertical, p.vertical) << c.name;
    EXPECT_EQ(c.horizontal, p.horizontal) << c.name;
    EXPECT_EQ(c.shear, p.shear) << c.name;
    EXPECT_EQ(c.trans, p.trans) << c.name;
    EXPECT_EQ(0, p.resize);
    EXPECT_EQ(0, p.luminance);
    EXPECT_EQ(0, p.cutFrame);
    EXPECT_EQ(0, p.fourier);
  }
  // With all corrections at zero the radial parameters must equal libpano13's own defaults, in all
  // three colour channels.
  cPrefs identity;
  PTools::fillPano13CorrectionPrefs(identity, table());
  cPrefs defaults;
  SetCorrectDefaults(&defaults);
  for (int ch = 0; ch < 3; ++ch)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(defaults.radial_params[ch][k], identity.radial_params[ch][k]);

  cPrefs a;
  PTools::fillPano13CorrectionPrefs(a, table({{"a", 0.01}, {"TrX", 1}, {"g", 0.002}, {"e", 5}}));
  for (int ch = 0; ch < 3; ++ch) {
    // The constant term is 1 minus the coefficients, 1 - 0.01 = 0.99, which leaves radius 1 where
    // it was. The value of a goes to index 3, the cubic term, and the same numbers go to each
    // colour channel.
    EXPECT_DOUBLE_EQ(0.99, a.radial_params[ch][0]);
    EXPECT_EQ(0.0, a.radial_params[ch][1]);
    EXPECT_EQ(0.0, a.radial_params[ch][2]);
    EXPECT_EQ(0.01, a.radial_params[ch][3]);
    EXPECT_EQ(5.0, a.vertical_params[ch]);
  }
  EXPECT_EQ(1.0, a.trans_x);
  EXPECT_EQ(0.002, a.shear_x);
  EXPECT_EQ(0.0, a.shear_y);
}

TEST(Transform, ImageDescriptions) {
  // Most numbers pass through unchanged. 20 is described as format 3, and 5 and -1, which have no
  // counterpart, fall back to format 0.
  struct Case { int projection, format; } sources[] = {
      {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 8}, {10, 10}, {20, 3}, {5, 0}, {-1, 0},
  };
  for (const auto& c : sources) {
    Image im;
    PTools::fillPano13SourceImage(im, 400, 300, table({{"v", 70}, {"y", 1}, {"p", 2}, {"r", 3}}), c.projection,
                                  true);
    EXPECT_EQ(c.format, im.format) << c.projection;
    EXPECT_EQ(400u, im.width);
    // Three bytes per pixel: 400 x 3 = 1200 per line, and 1200 x 300 = 360000 in all. The data
    // pointer stays null since mapping coordinates needs the geometry but no pixels.
    EXPECT_EQ(1200u, im.bytesPerLine);
    EXPECT_EQ(24u, im.bitsPerPixel);
    EXPECT_EQ(360000u, im.dataSize);
    EXPECT_EQ(nullptr, im.data);
    EXPECT_EQ(70.0, im.hfov);
    EXPECT_EQ(1.0, im.yaw);
    EXPECT_EQ(2.0, im.pitch);
    EXPECT_EQ(3.0, im.roll);
    EXPECT_EQ(300, im.selection.bottom);
    EXPECT_EQ(400, im.selection.right);
    EXPECT_STREQ("", im.name);
  }
  Image pano;
  PTools::fillPano13PanoramaImage(pano, 2000, 1000, 2, {}, 360);
  // Panorama numbering differs from source numbering: projection 2 becomes format 4 here, while a
  // source with 2 stays 2.
  EXPECT_EQ(4, pano.format);
  EXPECT_EQ(0, pano.formatParamCount);
  EXPECT_EQ(360.0, pano.hfov);
  // Three parameters are given but this projection takes two, so 99 is dropped and the count says
  // 2.
  PTools::fillPano13PanoramaImage(pano, 2000, 1000, 10, {10, 50, 99}, 360);
  EXPECT_EQ(2, pano.formatParamCount);
  EXPECT_EQ(10.0, pano.formatParam[0]);
  EXPECT_EQ(50.0, pano.formatParam[1]);
  PTools::fillPano13PanoramaImage(pano, 2000, 1000, 1000, {}, 360);  // unknown to libpano13
  EXPECT_EQ(4, pano.format);
}

// A document with the two operations the document forms read.
struct FakeDocument {
  SrcPanoImage image;
  const SrcPanoImage& imageAt(unsigned) const { return image; }
  // Supplies the field of view and lens shift from the image and leaves the other variables
  // neutral, so a test that sets more on the image would not see it here.
  NamedVariables variableTableOfImage(unsigned) const {
    return table({{"v", image.getHFOV()},
                  {"d", image.getRadialDistortionCenterShift().x},
                  {"e", image.getRadialDistortionCenterShift().y}});
  }
};

TEST(Transform, LensShiftFollowsAResizedCopy) {
  FakeDocument doc{photo(400, 300, 0, 60)};
  doc.image.setRadialDistortionCenterShift(DoublePoint(20, -10));
  const PanoramaOptions opts = panorama(2, 360, 1000, 500);
  auto map = [](const Transform& t, double x, double y) {
    DoublePoint out;
    EXPECT_TRUE(t.mapImageCoordinate(out.x, out.y, x, y));
    return out;
  };
  Transform own, byPhoto, half, expectedHalf;
  // A size of 0 x 0 stands for the photo's own size, so this must map exactly like the form that
  // takes the photo itself.
  own.initPanoToImage(doc, 0, opts, vigra::Diff2D(0, 0));
  byPhoto.initPanoToImage(doc.image, opts);
  half.initPanoToImage(doc, 0, opts, vigra::Diff2D(200, 150));
  // 200 of 400 pixels is a factor of 0.5, so the shift (20, -10) becomes (10, -5). The angle does
  // not depend on the pixel size and stays 60.
  NamedVariables halved = table({{"v", 60}, {"d", 10}, {"e", -5}});
  expectedHalf.buildPanoToImageStack(vigra::Diff2D(200, 150), halved, 0, vigra::Diff2D(1000, 500), 2, {}, 360,
                                     vigra::Diff2D(0, 0));
  EXPECT_EQ(10.0, halved.at("d").getValue());  // the builder works on a copy
  for (const DoublePoint& p : {DoublePoint(500, 250), DoublePoint(520, 240)}) {
    EXPECT_EQ(map(byPhoto, p.x, p.y), map(own, p.x, p.y));
    EXPECT_EQ(map(expectedHalf, p.x, p.y), map(half, p.x, p.y));
    // Halving the full-size result is not the same because of the half-pixel centres. An offset s
    // from the centre gives s + 199.5 at full size, half of which is s / 2 + 99.75, while the
    // small copy gives s / 2 + 99.5.
    EXPECT_NE(map(own, p.x, p.y).x / 2, map(half, p.x, p.y).x);
  }
  // The scaling must not reach back into the document's own lens shift.
  EXPECT_EQ(DoublePoint(20, -10), doc.image.getRadialDistortionCenterShift());

  Transform inv;
  // The inverse is built for the same reduced size; a shift scaled in one direction alone would
  // not bring the point back to (520, 240).
  inv.initImageToPano(doc, 0, opts, vigra::Diff2D(200, 150));
  const DoublePoint there = map(half, 520, 240);
  const DoublePoint back = map(inv, there.x, there.y);
  EXPECT_NEAR(520, back.x, 1e-6);
  EXPECT_NEAR(240, back.y, 1e-6);
}

struct SourceCase {
  int projection;
  double hfov;
};
// Pairs each source projection with an angle it can show. An angle that does not fit would make
// initialisation fail and the sweeps below would have nothing to map.
const SourceCase sourceFormats[] = {{0, 60}, {1, 90}, {2, 150}, {3, 120}, {4, 90}, {8, 120}, {10, 150}, {20, 150}};

// Projection 0 is rectilinear and must stay below 180 degrees, 2 can show the full circle, and 160
// is used for the others.
double panoramaHfov(int projection) {
  switch (projection) {
    case 0: return 120;
    case 2: return 360;
    default: return 160;
  }
}

TEST(Transform, RoundTripEveryFormatAndProjection) {
  // libpano13 inverts the radial polynomial by iteration, to about 1e-4 pixels; everything else
  // comes back to rounding.
  struct Lens { double b, tolerance; } lenses[] = {{0.0, 1e-6}, {-0.01, 1e-4}};
  for (const Lens& lens : lenses) {
    for (const SourceCase& src : sourceFormats) {
      // Rotation, lens shift and shear are all nonzero, so a step that is missing or out of order
      // in one direction shows up as a round-trip error.
      SrcPanoImage img = photo(400, 300, src.projection, src.hfov);
      img.setYaw(10);
      img.setPitch(-5);
      img.setRoll(3);
      img.setRadialDistortion({0.0, lens.b, 0.0, 1.0});
      img.setRadialDistortionCenterShift(DoublePoint(3, -2));
      img.setShear(DoublePoint(0.001, 0));
      for (int pp = 0; pp < 12; ++pp) {
        const PanoramaOptions opts = panorama(pp, panoramaHfov(pp), 1000, 600);
        Transform toPano, toImage;
        toPano.initImageToPano(img, opts);
        toImage.initPanoToImage(img, opts);
        int inside = 0;
        double worst = 0;
        for (int i = 0; i <= 6; ++i) {
          for (int j = 0; j <= 6; ++j) {
            // A 7 x 7 grid that includes the outermost pixel centres, 0 to 399 across and 0 to 299
            // down.
            const double x = i * 399.0 / 6, y = j * 299.0 / 6;
            double px, py, bx, by;
            // Some photo points have no place in a given projection; they are passed over, and the
            // count below guards against passing over too many.
            if (!toPano.mapImageCoordinate(px, py, x, y)) continue;
            if (px < 0 || py < 0 || px > 999 || py > 599) continue;  // off the panorama: ambiguous
            ++inside;
            // A point that landed on the panorama must map back, so failure here is fatal, and bx
            // and by are not read when they hold no result.
            ASSERT_TRUE(toImage.mapImageCoordinate(bx, by, px, py)) << src.projection << "/" << pp;
            worst = std::max(worst, std::hypot(bx - x, by - y));
          }
        }
        // At least 9 of the 49 points must take part; otherwise worst could stay 0 and the next
        // check would pass without testing anything.
        EXPECT_GE(inside, 9) << "source " << src.projection << ", panorama " << pp;
        EXPECT_LT(worst, lens.tolerance) << "source " << src.projection << ", panorama " << pp << ", b " << lens.b;
      }
    }
  }
}

TEST(Transform, DegenerateStepValueFailsInsteadOfAborting) {
  // The exact centre of an unrotated cylindrical photo gives 0 / 0 inside the image-to-Albers
  // steps; libpano13's Albers step asserts on the NaN. The point fails to map instead.
  Transform t;
  t.initImageToPano(photo(400, 300, 1, 90), panorama(10, 160, 1000, 600));
  double x = 0, y = 0;
  // Either outcome is accepted at the exact centre, as rounding may avoid the 0 / 0. If the point
  // does fail, the outputs must be -1 as for other failures.
  if (!t.mapImageCoordinate(x, y, 199.5, 149.5)) {
    EXPECT_EQ(-1.0, x);
    EXPECT_EQ(-1.0, y);
  }
  // A point off the centre must still map, so the failure is confined to that point and does not
  // disable the transform.
  EXPECT_TRUE(t.mapImageCoordinate(x, y, 210, 140));
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

// The bytes of a transform: mapping must change none of them once it is initialised, so that
// threads can share it (first-use writes of libpano13's steps happen during initialisation).
std::vector<unsigned char> bytesOf(const Transform& t) {
  // Any object may be read through unsigned char. The comparison works on the same object before
  // and after, so padding bytes do not disturb it.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&t);
  return std::vector<unsigned char>(p, p + sizeof(Transform));
}

TEST(Transform, MappingWritesNothing) {
  for (const SourceCase& src : sourceFormats) {
    for (int pp = 0; pp < 12; ++pp) {
      const SrcPanoImage img = photo(400, 300, src.projection, src.hfov);
      const PanoramaOptions opts = panorama(pp, panoramaHfov(pp), 1000, 600);
      Transform toPano, toImage;
      toPano.initImageToPano(img, opts);
      toImage.initPanoToImage(img, opts);
      // The snapshots are taken after initialisation, which is allowed to write, and before the
      // first mapping, which is not.
      const std::vector<unsigned char> before1 = bytesOf(toPano), before2 = bytesOf(toImage);
      double x, y;
      // Ten different points along the diagonal, so a value cached from the latest point would
      // change the bytes. Whether a point maps does not matter here.
      for (int i = 0; i < 10; ++i) {
        toPano.mapImageCoordinate(x, y, i * 40.0, i * 30.0);
        toImage.mapImageCoordinate(x, y, i * 100.0, i * 60.0);
      }
      EXPECT_EQ(before1, bytesOf(toPano)) << src.projection << "/" << pp;
      EXPECT_EQ(before2, bytesOf(toImage)) << src.projection << "/" << pp;
    }
  }
}

TEST(Transform, SharedByThreads) {
  // Albers steps precompute on first use; after initialisation threads can share the transform.
  Transform t;
  // Initialisation has to finish before the threads start, since it is the one phase that writes
  // to the transform.
  t.initPanoToImage(photo(400, 300, 0, 60), panorama(10, 160, 1000, 600));
  auto mapGrid = [&t](std::vector<DoublePoint>& out) {
    for (int y = 0; y < 600; y += 7)
      for (int x = 0; x < 1000; x += 7) {
        DoublePoint p;
        // The return value can be ignored: a point outside the domain gives (-1, -1), which
        // compares equal between runs as well.
        t.mapImageCoordinate(p.x, p.y, x, y);
        out.push_back(p);
      }
  };
  std::vector<DoublePoint> expected;
  // A run on one thread gives the reference: 86 rows of 143 points.
  mapGrid(expected);
  // Sized before the threads start, so the references handed to them stay valid and each thread
  // fills its own vector without a lock.
  std::vector<std::vector<DoublePoint>> results(4);
  std::vector<std::thread> threads;
  // std::thread copies its arguments, so std::ref is needed for the results to land in r.
  for (auto& r : results) threads.emplace_back(mapGrid, std::ref(r));
  // The results may be read once all threads are joined; destroying a thread that is still
  // joinable would end the program.
  for (auto& th : threads) th.join();
  // Compared for exact equality, because the same steps on the same input must give the same bits
  // on each thread.
  for (const auto& r : results) EXPECT_EQ(expected, r);
}

}  // namespace
