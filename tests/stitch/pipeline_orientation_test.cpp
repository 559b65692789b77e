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
    bool tiff;  // the code in the TIFF Orientation tag, else in the JPEG's EXIF
  } cases[] = {
      {"all needing a clockwise turn", {6, 6, 6, 6}, false},
      {"a mixed set", {6, 1, 8, 3}, false},
      // The toolkit's own reading of the tag shows such TIFFs flipped, and the stitch once
      // read them as stored, each upside down in its place.
      {"TIFF, upside down", {3, 3, 3, 3}, true},
      {"TIFF, needing a clockwise turn", {6, 6, 6, 6}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string set = c.name;
    const std::vector<std::string> files = c.tiff ? storeTiffs(set, c.codes) : storeJpegs(set, c.codes);
    const std::vector<std::string> uprightFiles =
        c.tiff ? uprightPngs(set + " upright") : uprightCopies(set, files, c.codes);
    const std::string reference = stitch(uprightFiles, set + " upright");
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

}  // namespace
