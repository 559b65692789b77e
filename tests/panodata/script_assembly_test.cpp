// Turning the image records of a read script into source images: merging, links, names,
// crop and masks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "diagnostic_capture.h"
#include "panodata/Panorama.h"
#include "panodata/script/ProjectScriptReader.h"
#include "panodata/script/ScriptImageAssembly.h"

using namespace ZerivBase;

namespace {

// Reads the text; the memento's images, or none when the reading failed.
struct Loaded {
  bool ok = false;
  PanoramaMemento m;
  std::string diagnostics;
  const SrcPanoImage& img(std::size_t i) const { return *m.sourceImages.at(i); }
};

Loaded load(const std::string& text, const std::string& prefix = "") {
  Loaded r;
  DiagnosticCapture diag;
  std::istringstream in(text);
  int version = 0;
  r.ok = loadPTScript(r.m, in, version, prefix);
  r.diagnostics = diag.text();
  return r;
}

std::string imageLine(const std::string& tokens, char kind = 'i') {
  return std::string(1, kind) + " w100 h80 " + tokens + " n\"x.jpg\"\n";
}

TEST(ScriptAssembly, ImageAndOutputLinesAreBalanced) {
  Loaded three = load(imageLine("f0 y1") + imageLine("f0 y2") + imageLine("f0 y3"));
  ASSERT_TRUE(three.ok);
  EXPECT_EQ(three.m.sourceImages.size(), 3u);
  EXPECT_DOUBLE_EQ(three.img(2).getYaw(), 3.0);

  Loaded fromOutput = load(imageLine("f0 y1") + imageLine("f0 y2") + imageLine("f0 y7", 'o') +
                           imageLine("f0 y8", 'o') + imageLine("f0 y9", 'o'));
  ASSERT_TRUE(fromOutput.ok);
  ASSERT_EQ(fromOutput.m.sourceImages.size(), 3u);
  EXPECT_DOUBLE_EQ(fromOutput.img(0).getYaw(), 7.0);

  // As many of each: projection taken from the o-line only when it is above 0.
  EXPECT_EQ(load(imageLine("y1") + imageLine("f3", 'o')).img(0).getProjection(), 3);
  EXPECT_EQ(load(imageLine("y1") + imageLine("f0", 'o')).img(0).getProjection(), -2);
  // A link of the o-line wins over a value of the i-line.
  Loaded merged = load(imageLine("f0 v40") + imageLine("f0 v60") + imageLine("f0", 'o') +
                       imageLine("f0 v=0", 'o'));
  ASSERT_TRUE(merged.ok);
  EXPECT_TRUE(merged.img(1).sharesLinkWithHFOV(merged.img(0)));
  EXPECT_DOUBLE_EQ(merged.img(1).getHFOV(), 40.0);
}

TEST(ScriptAssembly, LinksTakeTheTargetsValue) {
  Loaded r = load(imageLine("f0 v40 a0.1 b0.3 c0.5") + imageLine("f0 v=0 a=0 b0.2 c=0") +
                  imageLine("f0 v=0 Va=0 Vb0.5 Vm5"));
  ASSERT_TRUE(r.ok) << r.diagnostics;
  EXPECT_DOUBLE_EQ(r.img(1).getHFOV(), 40.0);  // not the default 51 of the line
  EXPECT_TRUE(r.img(1).sharesLinkWithHFOV(r.img(0)));
  EXPECT_TRUE(r.img(2).sharesLinkWithHFOV(r.img(0)));
  EXPECT_TRUE(r.img(1).sharesLinkWithRadialDistortion(r.img(0)));
  EXPECT_DOUBLE_EQ(r.img(0).getRadialDistortion()[1], 0.2);  // b set through the chain
  EXPECT_DOUBLE_EQ(r.img(1).getRadialDistortion()[2], 0.5);
  EXPECT_TRUE(r.img(2).sharesLinkWithRadialVigCorrCoeff(r.img(0)));
  EXPECT_TRUE(r.img(2).sharesLinkWithVigCorrMode(r.img(0)));
  EXPECT_DOUBLE_EQ(r.img(0).getRadialVigCorrCoeff()[1], 0.5);

  Loaded self = load(imageLine("f0 v=0"));
  ASSERT_TRUE(self.ok);
  EXPECT_DOUBLE_EQ(self.img(0).getHFOV(), 50.0);  // linked with itself: a new image's default
  EXPECT_FALSE(self.img(0).isVariableLinked(IVE_HFOV));

  Loaded response = load(imageLine("f0 Ra0.5 Rt1") + imageLine("f0 Ra=0 Rb=0 Rc=0 Rd=0 Re=0"));
  ASSERT_TRUE(response.ok);
  EXPECT_TRUE(response.img(1).sharesLinkWithResponseType(response.img(0)));
  EXPECT_EQ(response.img(1).getResponseType(), 0);  // the line's own value, set through the chain
}

TEST(ScriptAssembly, FileNamesGetThePrefixUnlessAbsolute) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"img.jpg", "C:\\pano\\img.jpg"},   {"D:/x.jpg", "D:/x.jpg"},
      {"D:\\x.jpg", "D:\\x.jpg"},          {"\\\\server\\x.jpg", "\\\\server\\x.jpg"},
      {"\\x.jpg", "C:\\pano\\\\x.jpg"},    {"/home/u/x.jpg", "/home/u/x.jpg"},
      {"", "C:\\pano\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PTScriptParsing::absoluteImageName(c.name, "C:\\pano\\"), c.expected) << c.name;
  Loaded r = load("i w10 h10 f0 n\"sub/a.jpg\"\n", "/data/pano/");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.img(0).getFilename(), "/data/pano/sub/a.jpg");
}

TEST(ScriptAssembly, CropModeFollowsTheProjection) {
  struct Case {
    const char* tokens;
    int mode;
    vigra::Rect2D rect;
  };
  const Case cases[] = {
      {"f2 S10,90,10,90", 2, vigra::Rect2D(10, 10, 90, 90)},
      {"f20 S10,90,10,90", 2, vigra::Rect2D(10, 10, 90, 90)},
      {"f0 S10,90,10,90", 1, vigra::Rect2D(10, 10, 90, 90)},
      {"f0 S0,0,0,0", 0, vigra::Rect2D(0, 0, 100, 80)},
  };
  for (const Case& c : cases) {
    Loaded r = load(imageLine(c.tokens));
    ASSERT_TRUE(r.ok) << c.tokens;
    EXPECT_EQ(r.img(0).getCropMode(), c.mode) << c.tokens;
    EXPECT_EQ(r.img(0).getCropRect(), c.rect) << c.tokens;
  }
}

TEST(ScriptAssembly, MasksAreClippedWithAMargin) {
  Loaded r = load(imageLine("f0") +
                  "k i0 t0 p\"-80 -80 180 -80 180 160\"\n"       // within the 90 pixel margin
                  "k i0 t0 p\"-500 -500 -300 -500 -300 -300\"\n"  // wholly outside
                  "k i3 t0 p\"1 1 5 1 5 5\"\n");                  // an image the text lacks
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.img(0).getMasks().size(), 1u);
  EXPECT_EQ(r.img(0).getMasks()[0].points().front(), DoublePoint(-80, -80));
}

TEST(ScriptAssembly, CommentRecordsCountOnlyWhenTheyMatchTheImages) {
  const std::string comment = "#-zeriv  cropFactor=2 disabled\n";
  Loaded r = load(comment + comment + comment + comment + imageLine("f0") + imageLine("f0") +
                  imageLine("f0"));
  ASSERT_TRUE(r.ok);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(r.img(i).getCropFactor(), 1.0);
    EXPECT_TRUE(r.img(i).getAutoCenterCrop());
    EXPECT_TRUE(r.img(i).getActive());
  }
}

TEST(ScriptAssembly, SelectionSizedToTheImages) {
  Loaded none = load(imageLine("f0") + imageLine("f0"));
  EXPECT_EQ(none.m.optimizeSelection, OptimizeSelection(2));
  Loaded kept = load(imageLine("f0") + imageLine("f0") + "v y1 v0\n");
  ASSERT_EQ(kept.m.optimizeSelection.size(), 2u);
  EXPECT_EQ(kept.m.optimizeSelection[0], (std::set<std::string>{"v"}));
  EXPECT_EQ(kept.m.optimizeSelection[1], (std::set<std::string>{"y"}));
}

}  // namespace

// A project's field of view outside what its projection can have is refused where it is read,
// naming the image, the angle and the limit: no optimiser run starts from a wrong place.
TEST(ScriptAssembly, AFieldOfViewItsProjectionCannotHaveIsRefused) {
  const struct {
    const char* tokens;
    const char* says;  // nullptr: read
  } cases[] = {
      {"f0 v200", "image 1: The field of view of 200 degrees cannot be stitched with a wide-angle or normal lens: "
                  "it must be at least 1 and less than 180 degrees."},
      {"f0 v0", "field of view of 0 degrees"},
      {"f0 v-60", "field of view of -60 degrees"},
      {"f0 v1e308", "field of view of 1e+308 degrees"},
      {"f3 v400", "with a full-frame fisheye: it must be at least 1 and at most 360 degrees."},
      {"f4 v361", "field of view of 361 degrees cannot be stitched: it must be at least 1 and at most 360"},
      {"f0 v179.5", nullptr},
      {"f2 v360", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tokens);
    const Loaded read = load(imageLine("f0 v50") + imageLine(c.tokens));
    EXPECT_EQ(c.says == nullptr, read.ok) << read.diagnostics;
    if (c.says) {
      EXPECT_NE(std::string::npos, read.diagnostics.find(c.says)) << read.diagnostics;
    }
  }
  // A link takes the target's angle along, and with it the refusal.
  const Loaded linked = load(imageLine("f0 v250") + imageLine("f0 v=0"));
  EXPECT_FALSE(linked.ok);
  EXPECT_NE(std::string::npos, linked.diagnostics.find("image 0: The field of view of 250")) << linked.diagnostics;
}
