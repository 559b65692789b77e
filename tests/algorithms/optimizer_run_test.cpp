/*
 * Runs optimizePanoramaScript on small synthetic panoramas whose true orientations are known, and
 * checks its result code, its diagnostics and what it leaves in the document. A test usually lets
 * buildScene place photos at their true poses and project control points, then moves the photos
 * with perturb, selects the variables to optimise and starts the run. That order matters: points
 * projected after perturb would agree with the wrong poses. Tests of refusals and of the time
 * limit take a snapshot first and compare it with the document afterwards. The diagnostic stream
 * and the run's time limit are shared beyond a single test, so both are put back after use.
 */
#include "algorithms/optimizer/OptimizerRun.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <chrono>

#include <gtest/gtest.h>

#include "algorithms/pano13.h"
#include "optimizer_scene_test_support.h"
#include "panodata/Panorama.h"
#include "zeriv_utils/diagnostics.h"

namespace {

using namespace ZerivBase;
using ZerivBase::PTools::optimizePanoramaScript;
using namespace optimizer_scene;

// Collects diagnostics for as long as it lives, then puts the earlier stream back. Nested captures
// have to end in reverse order, or a stream that is already destroyed would be reinstated.
class Capture {
 public:
  Capture() : old_(zeriv_utils::setDiagnosticStream(&out_)) {}
  ~Capture() { zeriv_utils::setDiagnosticStream(old_); }
  std::string text() const { return out_.str(); }

 private:
  // Declared before old_, whose initialiser hands out the address of this stream: members are
  // constructed in declaration order, so it exists by then.
  std::ostringstream out_;
  std::ostream* old_;
};

// Moves images off their true poses by up to three degrees. Image 0 stays put as the reference for
// the others. In the ring, image 1 goes from yaw 35, pitch 3, roll 1.5 to 38, 1, 3. The table
// repeats after four images, so image 4 would get the zero row and not move.
void perturb(Panorama& pano) {
  const double shifts[][3] = {{0, 0, 0}, {3, -2, 1.5}, {-2.5, 2, -2}, {2, 3, -1}};
  for (unsigned i = 1; i < pano.getImageCount(); ++i) {
    SrcPanoImage img = pano.imageAt(i);
    img.setYaw(img.getYaw() + shifts[i % 4][0]);
    img.setPitch(img.getPitch() + shifts[i % 4][1]);
    img.setRoll(img.getRoll() + shifts[i % 4][2]);
    pano.setImageVariables(i, img.toNamedVariables());
  }
}

// Every image's variables by name.
std::vector<std::map<std::string, double>> variableValues(const Panorama& pano) {
  // Plain numbers, so that two snapshots compare with ==. A NaN among them would make a snapshot
  // differ even from itself.
  std::vector<std::map<std::string, double>> values;
  for (const NamedVariables& image : pano.allVariableTables()) {
    values.emplace_back();
    for (const auto& [name, variable] : image) values.back()[name] = variable.getValue();
  }
  return values;
}

// The result is 0 for a panorama without points, so a small value says something about the fit
// only where points exist.
double maxError(const Panorama& pano) {
  double m = 0;
  for (const ControlPoint& cp : pano.allControlPoints()) m = std::max(m, cp.error);
  return m;
}

TEST(OptimizerRun, RecoversTrueOrientations) {
  Panorama pano;
  const std::vector<Pose> poses = ring();
  buildScene(pano, poses, 60.0);
  // Four photos make six pairs with at most 25 grid points a pair, 150 in all. The lower bound
  // stops the test if too few of them land in a second photo.
  ASSERT_GE(pano.getControlPointCount(), 30u);
  perturb(pano);
  CPVector marked = pano.allControlPoints();
  // An impossible error is planted in the points, so the small maximum at the end shows that the
  // run wrote new errors back.
  for (ControlPoint& cp : marked) cp.error = 99.0;
  pano.replaceControlPoints(marked);
  pano.assignOptimizeVariables(positionsOnly(pano.getImageCount()));

  ASSERT_EQ(optimizePanoramaScript(pano), PTools::kOptimizeDone);

  for (unsigned i = 0; i < poses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(pano.imageAt(i).getYaw(), poses[i].yaw, 1e-3);
    EXPECT_NEAR(pano.imageAt(i).getPitch(), poses[i].pitch, 1e-3);
    EXPECT_NEAR(pano.imageAt(i).getRoll(), poses[i].roll, 1e-3);
  }
  EXPECT_LT(maxError(pano), 1e-3);
}

TEST(OptimizerRun, RecoversLensParameters) {
  // The points are made with the lens value truth, and the run starts from start. The key names
  // the variable both in the document and in the selection.
  struct Case {
    const char* name;
    const char* key;
    double truth, start;
  };
  const Case cases[] = {{"field of view", "v", 64.0, 60.0}, {"radial b", "b", -0.02, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panorama pano;
    // Grid 0 adds no points yet: they have to be projected through the true lens, which is set
    // just below.
    buildScene(pano, ring(), 60.0, 0);
    for (unsigned i = 0; i < pano.getImageCount(); ++i) pano.updateVariable(i, Variable(c.key, c.truth));
    // Links the lens of the other images to image 0, so that one value stands for all of them.
    // This has to precede the reset to the start value, which is written to image 0 alone.
    for (unsigned i = 1; i < pano.getImageCount(); ++i) {
      pano.linkHFOV(0, i);
      pano.linkRadialDistortion(0, i);
    }
    addProjectedPoints(pano, 6);
    pano.updateVariable(0, Variable(c.key, c.start));  // the whole lens follows
    perturb(pano);
    OptimizeSelection sel = positionsOnly(pano.getImageCount());
    // The lens variable is selected on image 0 only; the linked images are expected to follow,
    // which the loop after the run checks.
    sel[0].insert(c.key);
    pano.assignOptimizeVariables(sel);

    ASSERT_EQ(optimizePanoramaScript(pano), PTools::kOptimizeDone);
    // The tolerance scales with the true value: 0.0064 degrees for a field of view of 64, and
    // 0.000002 for a b of -0.02.
    for (unsigned i = 0; i < pano.getImageCount(); ++i)
      EXPECT_NEAR(pano.imageAt(i).getVar(c.key), c.truth, std::fabs(c.truth) * 1e-4);
    EXPECT_NEAR(pano.imageAt(1).getYaw(), ring()[1].yaw, 1e-3);
    EXPECT_LT(maxError(pano), 1e-2);
  }
}

TEST(OptimizerRun, RefusedRunsLeaveTheDocument) {
  struct Case {
    const char* name;
    bool points;
    bool selection;
  };
  const Case cases[] = {{"no control point", false, true}, {"nothing to optimise", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panorama pano;
    // Grid 0 gives a scene without control points, while grid 4 gives one that lacks nothing but a
    // selection.
    buildScene(pano, ring(), 60.0, c.points ? 4 : 0);
    perturb(pano);
    // The empty selection still holds one set per image, so its size is not the ground for
    // refusal.
    pano.assignOptimizeVariables(c.selection ? positionsOnly(pano.getImageCount())
                                             : OptimizeSelection(pano.getImageCount()));
    const NamedVariablesVector before = pano.allVariableTables();
    const CPVector points = pano.allControlPoints();
    Capture capture;
    EXPECT_EQ(optimizePanoramaScript(pano), PTools::kOptimizeParamsRefused);
    EXPECT_EQ(capture.text(), "Bad params\n");
    EXPECT_EQ(pano.allControlPoints(), points);
    const NamedVariablesVector after = pano.allVariableTables();
    ASSERT_EQ(after.size(), before.size());
    // Looks up the earlier names with at(), which throws if the run has dropped a variable.
    for (std::size_t i = 0; i < after.size(); ++i)
      for (const auto& kv : before[i]) EXPECT_EQ(after[i].at(kv.first).getValue(), kv.second.getValue());
  }
}

// A single point pair cannot determine the three free angles of image 1. No particular pose is
// expected, just a completed run with finite numbers.
TEST(OptimizerRun, FewerPointsThanVariablesStillRun) {
  Panorama pano;
  buildScene(pano, {{0, 0, 0}, {30, 0, 0}}, 60.0, 0);
  pano.appendControlPoint(ControlPoint(0, 600, 300, 1, 200, 310));
  pano.assignOptimizeVariables(positionsOnly(2));
  EXPECT_EQ(optimizePanoramaScript(pano), PTools::kOptimizeDone);
  EXPECT_TRUE(std::isfinite(pano.imageAt(1).getYaw()));
  EXPECT_TRUE(std::isfinite(pano.controlPointAt(0).error));
}

TEST(OptimizerRun, EmptyRecordReadsBackNothing) {
  AlignInfo info;
  // Zeroed bytes leave the record's list pointers null, while the counts set next promise three
  // images and five points. Both readers are expected to return empty results instead of following
  // the counts.
  std::memset(&info, 0, sizeof info);
  info.numIm = 3;  // counts without lists
  info.numPts = 5;
  EXPECT_TRUE(PTools::readOptimizedVariables(info).empty());
  EXPECT_TRUE(PTools::readOptimizedControlPointErrors(info).empty());
}

TEST(OptimizerRun, NonFiniteVariablesAreRefused) {
  // An infinite or huge angle would keep libpano13 busy for ever; a NaN would spread.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 1e20, -2e6}) {
    SCOPED_TRACE(bad);
    Panorama pano;
    buildScene(pano, ring(), 60.0);
    pano.updateVariable(1, Variable("y", bad));
    pano.assignOptimizeVariables(positionsOnly(pano.getImageCount()));
    // Image 2 serves as the witness that nothing was written back. Image 1 would not do, because a
    // NaN yaw compares unequal to itself.
    const double yaw2 = pano.imageAt(2).getYaw();
    Capture capture;
    EXPECT_EQ(optimizePanoramaScript(pano), PTools::kOptimizeParamsRefused);
    EXPECT_NE(capture.text().find("Bad params\n"), std::string::npos);
    EXPECT_NE(capture.text().find("variable y of image 1"), std::string::npos);
    EXPECT_EQ(pano.imageAt(2).getYaw(), yaw2);
  }
}

TEST(OptimizerRun, EmptyDocumentIsRefused) {
  Panorama pano;
  Capture capture;
  EXPECT_EQ(optimizePanoramaScript(pano), PTools::kOptimizeParamsRefused);
  EXPECT_EQ(capture.text(), "Bad params\n");
  EXPECT_EQ(pano.getImageCount(), 0u);
}

TEST(OptimizerRun, VariablesNotOptimisedComeBackAsWritten) {
  Panorama pano;
  buildScene(pano, ring(), 60.0);
  // More digits than a double holds. Rounding to 15 significant digits moves a number of this size
  // by at most 5e-14, well inside the 1e-12 allowed below.
  const double odd = 60.1234567890123456;
  for (unsigned i = 0; i < pano.getImageCount(); ++i) pano.updateVariable(i, Variable("v", odd));
  perturb(pano);
  pano.assignOptimizeVariables(positionsOnly(pano.getImageCount()));
  ASSERT_EQ(optimizePanoramaScript(pano), PTools::kOptimizeDone);
  // 15 significant digits in the script.
  EXPECT_NEAR(pano.imageAt(2).getHFOV(), odd, 1e-12);
  EXPECT_EQ(pano.imageAt(0).getYaw(), 0.0);
}

TEST(OptimizerRun, GivenScriptIsUsedAsItStands) {
  Panorama pano;
  buildScene(pano, ring(), 60.0);
  // Makes the document differ from the text: image 2 stands at yaw -35.5 here and at -33 in the
  // script, so the last check can tell which one was used.
  perturb(pano);
  pano.assignOptimizeVariables(positionsOnly(pano.getImageCount()));
  // A script of the document with image 1 turned to yaw 35 and no variable to optimise but
  // image 1's yaw: the results come from the text, not from the document.
  std::ostringstream text;
  text << "p f2 w3600 h1800 v360\nm g1 i0 m2 p0.00784313725490196\n";
  for (unsigned i = 0; i < pano.getImageCount(); ++i) {
    // Image 1 starts at yaw 30 in the text and has to be brought to its true 35 by the points.
    text << "i w800 h600 f0 v60 r" << ring()[i].roll << " p" << ring()[i].pitch << " y"
         << (i == 1 ? 30.0 : ring()[i].yaw) << " a0 b0 c0 d0 e0 g0 t0 n\"photo.jpg\"\n";
  }
  text << "v y1\nv\n";
  // Projected coordinates need the digits. The stream's default of six would turn 612.345678 into
  // 612.346 and blur the fit.
  text.precision(15);
  for (const ControlPoint& cp : pano.allControlPoints())
    text << "c n" << cp.image1 << " N" << cp.image2 << " x" << cp.x1 << " y" << cp.y1 << " X" << cp.x2
         << " Y" << cp.y2 << " t0\n";
  const std::string script = text.str();
  // A separate copy, to show that the run does not write into the caller's buffer.
  const std::string copy = script;
  ASSERT_EQ(optimizePanoramaScript(pano, script.c_str()), PTools::kOptimizeDone);
  EXPECT_EQ(script, copy);
  EXPECT_NEAR(pano.imageAt(1).getYaw(), ring()[1].yaw, 1e-3);
  EXPECT_NEAR(pano.imageAt(2).getYaw(), ring()[2].yaw, 1e-9);  // from the text, not perturbed
}

// The parser refuses at different points with part of its record filled; what it filled is
// released with its own dispose (the leak checker of the sanitizer build sees the rest).
TEST(OptimizerRun, UnparsableScriptIsRefused) {
  // The first script fails in its only image, the second in an image after a good one, and the
  // third in a control point line after a good one.
  const char* const scripts[] = {
      "p f2 w100 h50 v360\ni w800 h600 f99 v60 n\"x\"\n",
      "p f2 w100 h50 v360\ni w800 h600 f0 v60 n\"x\"\ni w800 h600 f99 v60 n\"y\"\n",
      "p f2 w100 h50 v360\ni w800 h600 f0 v60 n\"x\"\ni w800 h600 f0 v60 n\"y\"\nv y1\n"
      "c n0 N1 x1 y1 X2 Y2 t0\nc n0 N1 x1 y1 X2\"Y2 t0\n",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    Panorama pano;
    buildScene(pano, ring(), 60.0);
    const NamedVariablesVector before = pano.allVariableTables();
    Capture capture;
    const int result = optimizePanoramaScript(pano, script);
    // The printed text is the same as for refused parameters, so the result code is what tells the
    // two refusals apart.
    EXPECT_EQ(result, PTools::kOptimizeScriptRefused);
    EXPECT_EQ(capture.text(), "Bad params\n");
    EXPECT_EQ(pano.allVariableTables().at(1).at("y").getValue(), before.at(1).at("y").getValue());
  }
}

}  // namespace

namespace {

// A point that is no position on its photo, however it came into the document, never reaches
// the library: the run is refused at once and the document left as it was.
TEST(OptimizerRunGuard, APointThatIsNoPositionOnItsPhotoIsRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    // A pointer to member lets one loop spoil a different coordinate in each case.
    double ControlPoint::*coordinate;
    double value;
  } cases[] = {{"x not a number", &ControlPoint::x1, std::nan("")},
               {"Y infinite", &ControlPoint::y2, inf},
               {"x -1e300", &ControlPoint::x1, -1e300},
               {"X far beyond the photo", &ControlPoint::x2, 1e7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panorama pano;
    buildScene(pano, ring(), 60.0);
    perturb(pano);
    pano.assignOptimizeVariables(positionsOnly(pano.getImageCount()));
    CPVector points = pano.allControlPoints();
    // Spoils a point in the middle of the list, so a check of just the first or last point would
    // miss it.
    points[points.size() / 2].*c.coordinate = c.value;
    pano.replaceControlPoints(points);
    const auto before = variableValues(pano);
    Capture capture;
    EXPECT_EQ(PTools::kOptimizeParamsRefused, optimizePanoramaScript(pano));
    EXPECT_NE(std::string::npos, capture.text().find("cannot be optimised")) << capture.text();
    EXPECT_TRUE(before == variableValues(pano));
  }
}

// Whatever the input, a run ends at its time limit and changes nothing; within it, the same
// run is made as before.
TEST(OptimizerRunGuard, ARunPastItsTimeLimitStopsAndChangesNothing) {
  Panorama pano;
  buildScene(pano, ring(), 60.0);
  perturb(pano);
  pano.assignOptimizeVariables(positionsOnly(pano.getImageCount()));
  const auto before = variableValues(pano);
  // With a limit of zero the run is over time from the start. The setter returns the earlier
  // limit, which is restored before the second run.
  const auto previous = PTools::setOptimizerRunLimit(std::chrono::milliseconds(0));
  {
    Capture capture;
    EXPECT_EQ(PTools::kOptimizeTimedOut, optimizePanoramaScript(pano));
    EXPECT_NE(std::string::npos, capture.text().find("time limit")) << capture.text();
  }
  EXPECT_TRUE(before == variableValues(pano));
  PTools::setOptimizerRunLimit(previous);
  EXPECT_EQ(PTools::kOptimizeDone, optimizePanoramaScript(pano));
  // The second run does move the photos, so the unchanged values after the first one were not due
  // to a scene that was already solved.
  EXPECT_FALSE(before == variableValues(pano));
}

}  // namespace
