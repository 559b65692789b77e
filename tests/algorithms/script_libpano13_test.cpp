// The optimiser form of the panorama script is what libpano13's script parser and parameter
// check accept, with the document's images, control points and values.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "algorithms/pano13.h"
#include "panodata/Panorama.h"
#include "panodata/script/PanoramaScriptWriter.h"

using namespace ZerivBase;

namespace {

// No field of view is set, so the 50 degrees expected further down is the value a new image starts
// with.
SrcPanoImage photo(const std::string& name, double yaw) {
  SrcPanoImage img;
  img.setFilename(name);
  img.setSize(vigra::Size2D(400, 300));
  img.setCropFactor(1.5);
  img.setYaw(yaw);
  return img;
}

// Image 0 gets an empty variable set and stays put while image 1 may turn. The third point runs
// from image 1 to image 0, so a parser or writer that swaps the two sides shows up in num[0].
void twoImageDocument(Panorama& pano, const std::string& secondName) {
  pano.appendImage(photo("p0.jpg", 0));
  pano.appendImage(photo(secondName, 30));
  pano.linkHFOV(0, 1);
  pano.linkRadialDistortion(0, 1);
  pano.linkRadialDistortionCenterShift(0, 1);
  pano.linkShear(0, 1);
  OptimizeSelection sel(2);
  sel[1] = {"y", "p", "r"};
  pano.assignOptimizeVariables(sel);
  pano.appendControlPoint(ControlPoint(0, 10.5, 20.25, 1, 30, 40));
  pano.appendControlPoint(ControlPoint(0, 100, 200, 1, 130.125, 240));
  pano.appendControlPoint(ControlPoint(1, 5, 6, 0, 7, 8));
}

// The function returns a value, so a fatal ASSERT cannot be used here; a failed write is recorded
// and the text still goes to the parser.
std::string optimiserText(const Panorama& pano) {
  std::ostringstream o;
  EXPECT_TRUE(writePanoramaScript(pano, o, pano.optimizeVariables(), pano.outputOptions(), {0, 1}, true));
  return o.str();
}

// The parsed script; released with the object.
class ParsedScript {
 public:
  // The parser takes a writable, zero-terminated buffer, hence the copy and the added terminator.
  // The record is zeroed first so that the destructor can dispose of it even when parsing stops
  // early.
  explicit ParsedScript(const std::string& text) : buffer(text.begin(), text.end()) {
    buffer.push_back('\0');
    std::memset(&info, 0, sizeof info);
    parseResult = ParseScript(buffer.data(), &info);
  }
  ~ParsedScript() {
    DisposeAlignInfo(&info);  // a refused script leaves part of the record filled
  }
  // A copy would hold the same pointers inside info and dispose of them twice.
  ParsedScript(const ParsedScript&) = delete;
  ParsedScript& operator=(const ParsedScript&) = delete;

  std::vector<char> buffer;
  AlignInfo info;
  int parseResult;
};

TEST(ScriptForLibpano13, OptimiserTextParsesAndPassesTheCheck) {
  Panorama pano;
  twoImageDocument(pano, "p1.jpg");
  ParsedScript parsed(optimiserText(pano));
  // Fatal, because the lines below index into arrays that a refused script may not have filled.
  ASSERT_EQ(parsed.parseResult, 0);
  EXPECT_EQ(CheckParams(&parsed.info), 0);
  EXPECT_EQ(parsed.info.numIm, 2);
  EXPECT_EQ(parsed.info.numPts, 3);
  EXPECT_DOUBLE_EQ(parsed.info.im[1].yaw, 30.0);
  EXPECT_DOUBLE_EQ(parsed.info.im[1].hfov, 50.0);  // through the link to image 0
  EXPECT_EQ(parsed.info.cpt[2].num[0], 1);
  EXPECT_DOUBLE_EQ(parsed.info.cpt[1].x[1], 130.125);
}

TEST(ScriptForLibpano13, NameThatWouldInjectAnImageStaysOneImage) {
  Panorama pano;
  // The name closes its own quotes and starts a new image line with yaw 0. Taken literally it
  // would give three images, and image 1 would lose its yaw of 30.
  twoImageDocument(pano, "p1.jpg\"\ni w400 h300 f0 v50 y0 n\"p2.jpg");
  ParsedScript parsed(optimiserText(pano));
  ASSERT_EQ(parsed.parseResult, 0);
  EXPECT_EQ(CheckParams(&parsed.info), 0);
  EXPECT_EQ(parsed.info.numIm, 2);
  EXPECT_DOUBLE_EQ(parsed.info.im[1].yaw, 30.0);
}

}  // namespace
