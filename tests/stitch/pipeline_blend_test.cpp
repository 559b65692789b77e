#include "pipeline_test_support.h"

#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"

#include <string>

using namespace pipeline_test;

namespace {

class PipelineBlend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }
  RecordingProgress progress;
};

TEST_F(PipelineBlend, PreviewAndSavePassTheirOwnArguments) {
  auto project = projectOf(12);
  {
    BlendHook blender;
    PreViewPano preview(project, std::make_unique<RecordingDocument>());
    ASSERT_EQ(0, preview.Blend(&progress));
    const BlendCall& c = lastBlend();
    EXPECT_EQ(1, c.flags);
    EXPECT_EQ(preview.PreviewFile(), c.output);
    EXPECT_EQ("lmq_tmp_pano.tiff", std::filesystem::path(c.output).filename());
    EXPECT_EQ(12, c.count);
    ASSERT_EQ(12u, c.inputs.size());
    EXPECT_EQ(preview.GetPanorama()->tempPrefix + "0000.tif", c.inputs.front());
    EXPECT_EQ("pano0011.tif", std::filesystem::path(c.inputs.back()).filename());
    EXPECT_EQ(0, c.jpeg);
    EXPECT_EQ((std::vector<int>{70, 100, 500}), (std::vector<int>{c.start, c.end, c.memory}));
    EXPECT_EQ(&progress, c.progress);
  }
  {
    BlendHook blender;
    RecordingDocument document;
    document.names = {"x"};
    SavePano save(project, &document, "/out/p.JPG", 1, 3000);
    ASSERT_EQ(0, save.Blend(&progress));
    const BlendCall& c = lastBlend();
    EXPECT_EQ("/out/p.JPG", c.output);
    EXPECT_EQ((std::vector<int>{70, 98, 1000}), (std::vector<int>{c.start, c.end, c.memory}));
  }
}

TEST_F(PipelineBlend, JpegSwitchFollowsTheExactExtension) {
  const std::pair<const char*, int> cases[] = {
      {"/o/p.jpg", 1}, {"/o/p.jpeg", 1}, {"/o/p.JPG", 0}, {"/o/p.Jpeg", 0},
      {"/o/p.tiff", 0}, {"/o/p.jpg.png", 0}, {"/o/jpg", 0}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(expected, JpegSwitch(name)) << name;
}

TEST_F(PipelineBlend, OverLongPathsAreRefusedBeforeTheBlenderIsCalled) {
  BlendHook blender;
  struct Case {
    const char* name;
    std::string output;
    std::string prefix;
  };
  const std::string fits(kMaxLayerName - 8, 'a');  // plus "0000.tif" is exactly the limit
  const Case cases[] = {
      {"layer name one byte too long", "/o/p.tif", "/" + fits},
      {"output name too long", "/" + std::string(kMaxOutputName, 'o'), "/t/pano"},
      {"no output name", "", "/t/pano"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlendRequest request;
    request.output = c.output;
    request.layerPrefix = c.prefix;
    request.layerCount = 3;
    std::string reason;
    EXPECT_EQ(stitch_result::kBadPath, BlendLayers(request, &progress, reason));
    EXPECT_FALSE(reason.empty());
  }
  EXPECT_EQ(0, lastBlend().calls);

  std::vector<std::string> names;
  EXPECT_TRUE(LayerNames(fits, 2, names));
  EXPECT_EQ(kMaxLayerName, names[1].size());
}

TEST_F(PipelineBlend, ABlenderFailureIsReportedAsSuch) {
  BlendHook blender(0);
  BlendRequest request;
  request.output = "/o/p.tif";
  request.layerPrefix = "/t/pano";
  request.layerCount = 2;
  std::string reason;
  EXPECT_EQ(stitch_result::kBlendFailed, BlendLayers(request, &progress, reason));
  EXPECT_NE(std::string::npos, reason.find("/o/p.tif"));
}

}  // namespace
