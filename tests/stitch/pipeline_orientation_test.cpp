// The preview job on photos stored on their side, as phones write portrait shots: the panorama
// is the one of the same photos stored upright.
#include "orientation_test_support.h"

#include <string>
#include <vector>

using namespace orientation_test;

namespace {

class PipelineOrientation : public PortraitFixture {
 protected:
  std::string stitch(const std::vector<std::string>& paths, const std::string& as) {
    PreViewPano job(pipeline_test::loadPhotos(paths, 24));
    return run(job, as);
  }
};

TEST_F(PipelineOrientation, PhotosStoredOnTheirSideStitchAsTheUprightOnes) {
  struct Case {
    const char* name;
    std::vector<int> codes;
  } cases[] = {
      {"all needing a clockwise turn", {6, 6, 6, 6}},
      {"a mixed set", {6, 1, 8, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string set = c.name;
    const std::vector<std::string> files = storeJpegs(set, c.codes);
    const std::string reference = stitch(uprightCopies(set, files, c.codes), set + " upright");
    const std::string result = stitch(files, set);
    ASSERT_FALSE(reference.empty());
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(2000, vigra::ImageImportInfo(reference.c_str()).width());
    const Difference d = differenceOf(reference, result);
    EXPECT_GE(d.coverage, 0) << "another size than the upright photos give";
    EXPECT_LT(d.coverage, 0.0005);
    EXPECT_LT(d.colour, 0.5);
  }
}

// TIFF files say how their pixels lie in their Orientation tag; the toolkit's own reading of it
// shows them flipped, and the stitch once read them as stored, each upside down in its place.
TEST_F(PipelineOrientation, TiffPortraitsStitchAsTheUprightOnes) {
  const std::string reference = stitch(uprightPngs("tiff upright"), "tiff upright");
  ASSERT_FALSE(reference.empty());
  const struct {
    const char* name;
    std::vector<int> codes;
  } cases[] = {
      {"upside down", {3, 3, 3, 3}},
      {"needing a clockwise turn", {6, 6, 6, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = stitch(storeTiffs(std::string("tiff ") + c.name, c.codes), c.name);
    ASSERT_FALSE(result.empty());
    const Difference d = differenceOf(reference, result);
    EXPECT_GE(d.coverage, 0) << "another size than the upright photos give";
    EXPECT_LT(d.coverage, 0.0005);
    EXPECT_LT(d.colour, 0.5);
  }
}

}  // namespace
