// Reading the optimiser's result text back into variable tables and control-point errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "diagnostic_capture.h"
#include "panodata/Panorama.h"
#include "panodata/script/OptimizerResultReader.h"
#include "panorama_fixtures.h"

using namespace ZerivBase;

namespace {

// Checks that parseOptimizerScript splits optimiser output into two sections: o-lines before the
// header fill the variable tables, distance lines after it fill the errors of control points. The
// fixture keeps its own tables and point copies beside the panorama, and the assertions read those
// copies. Points have to be added before a read, which hands over whatever cps holds at that
// moment. The index set passed along decides which image an o-line belongs to and which points the
// distances are counted against.
const std::string header = "# Control Points: Distance between desired and fitted Position";

const std::string fullOLine =
    "o f0 r1 p2 y3 TrX0 TrY0 TrZ0 v55 a0.01 b0.02 c0.03 d1 e2 g0 t0 Va1 Vb0 Vc0 Vd0 Vx0 Vy0 Eev0 "
    "Er1 Eb1 Ra0 Rb0 Rc0 Rd0 Re0 n\"x\"\n";

struct Fixture {
  Panorama pano;
  NamedVariablesVector vars;
  CPVector cps;
  std::string diagnostics;

  explicit Fixture(unsigned int images) {
    testing_panodata::fill(pano, images);
    // The filled images 0, 1 and 2 have yaw 0, 10 and 20, so a table that a read left alone still
    // shows its start value.
    for (unsigned int i = 0; i < images; ++i) vars.push_back(pano.imageAt(i).toNamedVariables());
  }
  void point(unsigned int a, unsigned int b) {
    pano.appendControlPoint(ControlPoint(a, 1, 1, b, 2, 2));
    cps = pano.allControlPoints();
  }
  void read(const std::string& text, const UIntSet& imgs) {
    DiagnosticCapture diag;
    std::istringstream in(text);
    parseOptimizerScript(pano, in, imgs, vars, cps);
    diagnostics = diag.text();
  }
  double value(unsigned int image, const char* key) const { return vars[image].at(key).getValue(); }
};

TEST(OptimizerResult, ImageLinesGoToTheImagesOfTheSet) {
  Fixture f(4);
  // O-lines pair with the set's indices in rising order: the full line goes to image 1, the short
  // one to image 3.
  f.read(fullOLine + "o r7 p8 y9 v60 a=0\n" + header + "\n", {1, 3});
  EXPECT_DOUBLE_EQ(f.value(1, "y"), 3.0);
  EXPECT_DOUBLE_EQ(f.value(1, "v"), 55.0);
  EXPECT_DOUBLE_EQ(f.value(1, "d"), 1.0);
  EXPECT_DOUBLE_EQ(f.value(3, "y"), 9.0);
  EXPECT_DOUBLE_EQ(f.value(3, "a"), 0.0);  // a link leaves the value
  EXPECT_DOUBLE_EQ(f.value(0, "y"), 0.0);  // not in the set
  EXPECT_DOUBLE_EQ(f.value(2, "y"), 20.0);
  // The second line lacks most reported keys; the quiet ones (TrX ...) give no message.
  EXPECT_TRUE(f.diagnostics.find("Could not read b at script line 2") != std::string::npos);
  EXPECT_TRUE(f.diagnostics.find("Could not read TrX") == std::string::npos);
  EXPECT_TRUE(f.diagnostics.find("Could not read a ") == std::string::npos);
  EXPECT_TRUE(f.diagnostics.find("ZerivBase::Panorama::parseOptimizerScript(): ") != std::string::npos);
}

TEST(OptimizerResult, FewerImageLinesAreReportedOnce) {
  Fixture f(3);
  f.read(fullOLine + header + " (in Pixels)\n", {0, 1, 2});
  EXPECT_DOUBLE_EQ(f.value(0, "y"), 3.0);
  EXPECT_DOUBLE_EQ(f.value(1, "y"), 10.0);
  const std::string message = "Read only 1 images from PTOptimizer file";
  const auto at = f.diagnostics.find(message);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(f.diagnostics.find(message, at + 1), std::string::npos);
}

TEST(OptimizerResult, ExtraImageLinesAreIgnored) {
  Fixture f(2);
  f.read(fullOLine + fullOLine + fullOLine + fullOLine + header + "\n", {0});
  EXPECT_DOUBLE_EQ(f.value(0, "y"), 3.0);
  EXPECT_DOUBLE_EQ(f.value(1, "y"), 10.0);
}

TEST(OptimizerResult, DistancesFollowTheScriptNumbering) {
  Fixture f(4);
  // Distances are matched by their order, not by the printed number. Leaving out point 1, whose
  // image 3 is not in the set, points 0, 2, 3, 4 and 5 take the first five distance lines. So the
  // line numbered 17 is the second and gives point 2 its 2.25, and the unreadable third one marks
  // point 3 with -1.
  f.point(0, 1);
  f.point(0, 3);  // image 3 is not in the set: no script number
  f.point(1, 2);
  f.point(2, 2);
  f.point(0, 2);
  f.point(1, 1);
  f.read("o y1\n" + header + " (in \"Pixels\")\n" +
             "# Control Point No 0:  1.5\n"
             "ignored line\n"
             "# Control Point No 17:  2,25\n"
             "# Control Point No 2:  nonsense\n"
             "# Control Point No 3:  0.428994\n"
             "# Control Point No 4:  9\n"
             "# Control Point No 5:  7\n"  // beyond the mapped points
             "C end\n"
             "# Control Point No 6:  8\n",
         {0, 1, 2});
  EXPECT_DOUBLE_EQ(f.cps[0].error, 1.5);
  EXPECT_DOUBLE_EQ(f.cps[1].error, 0.0);
  EXPECT_DOUBLE_EQ(f.cps[2].error, 2.25);
  EXPECT_DOUBLE_EQ(f.cps[3].error, -1.0);
  EXPECT_DOUBLE_EQ(f.cps[4].error, 0.428994);
  EXPECT_DOUBLE_EQ(f.cps[5].error, 9.0);
}

TEST(OptimizerResult, LinesOutOfTheirSectionAreIgnored) {
  Fixture f(2);
  f.point(0, 1);
  // A header with a trailing blank is no header: the distances stay unread.
  f.read("# Control Point No 0: 4\no y5\n" + header + " \n# Control Point No 0: 3\n", {0, 1});
  EXPECT_DOUBLE_EQ(f.cps[0].error, 0.0);
  EXPECT_DOUBLE_EQ(f.value(0, "y"), 5.0);
  // This header is accepted, so the o-line behind it is outside its section and yaw keeps the 5 of
  // the read before.
  f.read(header + "\no y6\n", {0, 1});
  EXPECT_DOUBLE_EQ(f.value(0, "y"), 5.0);
}

TEST(OptimizerResult, TableWithoutAKeyThrows) {
  Fixture f(1);
  // The tables must already hold the keys the reader assigns to: a missing one ends in an
  // exception and is not added.
  f.vars[0].erase("Eev");
  DiagnosticCapture diag;
  std::istringstream in(fullOLine);
  EXPECT_THROW(parseOptimizerScript(f.pano, in, {0}, f.vars, f.cps), std::out_of_range);
}

}  // namespace
