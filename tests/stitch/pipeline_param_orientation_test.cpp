// "Stitch With Used Parameters" on turned photos: the set that a preview of them saves stitches
// the same photos into the same panorama, whether EXIF or the user turned them.
#include "orientation_test_support.h"

#include "settings/StitchParamStore.h"
#include "stitch/jobs/ParamStitchPano.h"

#include <string>
#include <vector>

using namespace orientation_test;

namespace {

class PipelineParamOrientation : public PortraitFixture {};

TEST_F(PipelineParamOrientation, TheSavedSetStitchesTurnedPhotosAsThePreviewDid) {
  struct Case {
    const char* name;
    std::vector<int> codes;
    bool byExif;  // else stored without orientation and turned upright with the rotate button
  } cases[] = {
      {"EXIF, all on their side", {6, 6, 6, 6}, true},
      {"EXIF, a mixed set", {6, 1, 8, 3}, true},
      {"turned by the user, all on their side", {6, 6, 6, 6}, false},
      {"turned by the user, a mixed set", {6, 1, 8, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string set = c.name;
    const std::vector<std::string> files = storeJpegs(set, c.codes, c.byExif);
    std::vector<int> userTurns(files.size(), 0);
    if (!c.byExif)
      for (std::size_t i = 0; i < files.size(); ++i) userTurns[i] = clockwiseTurnsFor(c.codes[i]);

    // One project for both runs, as in the frame.
    const auto project = pipeline_test::loadPhotos(files, 24, userTurns);
    PreViewPano create(project);
    const std::string reference = run(create, set + " create");
    if (reference.empty()) continue;

    // Saved and read back as the frame's commands do, with the file's six-digit values.
    StitchParam saved;
    ASSERT_TRUE(create.GetPanorama()->GetStitchParam(saved));
    SaveParameterSet(saved, dir / "stitchparam", "rig");
    StitchParam param;
    std::string reason;
    ASSERT_TRUE(ReadParameterSetFile(ParameterSetPath(dir / "stitchparam", "rig"), param,
                                     DefaultStitchParamKeyMaterial(), &reason))
        << reason;
    fs::remove_all(dir / "stitchparam");

    ParamStitchPano job(project);
    ASSERT_TRUE(job.SetStitchParam(param)) << job.GetFailureReason();
    const std::string result = run(job, set + " with the set");
    if (result.empty()) continue;  // run has said why

    const vigra::ImageImportInfo want(reference.c_str()), got(result.c_str());
    EXPECT_EQ(want.width(), got.width());
    EXPECT_EQ(want.height(), got.height());
    const Difference d = differenceOf(reference, result);
    EXPECT_GE(d.coverage, 0) << "another size than the preview";
    EXPECT_LT(d.coverage, 0.0005);
    EXPECT_LT(d.colour, 0.5);
  }
}

}  // namespace
