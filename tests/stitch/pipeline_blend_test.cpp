/*
 * Checks what the preview and save jobs hand to the blender, and how BlendLayers treats paths,
 * layer files and failures. Most tests install a BlendHook, run a job or a request, then read the
 * recorded call through lastBlend. The last test uses no hook: writeLayers makes real layers and
 * the blend is sent to places that cannot take its output. A layer is found by its prefix, a
 * four-digit number and .tif, so the files written here must follow that pattern.
 */
#include "pipeline_test_support.h"

#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"

#include "platform/run_temp_dir.h"
#include "tests/shell/small_disk.h"

#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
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
    // Each job gets a hook in a block of its own, so the first hook is gone before the second is
    // made.
    BlendHook blender;
    PreViewPano preview(project, std::make_unique<RecordingDocument>());
    ASSERT_EQ(0, preview.Blend(&progress));
    const BlendCall& c = lastBlend();
    EXPECT_EQ(1, c.flags);
    EXPECT_EQ(preview.PreviewFile(), c.output);
    EXPECT_EQ("lmq_tmp_pano.tiff", std::filesystem::path(c.output).filename());
    EXPECT_EQ(12, c.count);
    ASSERT_EQ(12u, c.inputs.size());
    // Numbering starts at 0, so twelve layers run from 0000 to 0011.
    EXPECT_EQ(preview.GetPanorama()->tempPrefix + "0000.tif", c.inputs.front());
    EXPECT_EQ("pano0011.tif", std::filesystem::path(c.inputs.back()).filename());
    EXPECT_EQ(0, c.jpeg);
    EXPECT_EQ((std::vector<int>{70, 100, 500}), (std::vector<int>{c.start, c.end, c.memory}));
    EXPECT_EQ(&progress, c.progress);
    EXPECT_FALSE(c.withOptions);  // the plain call: the blender's own quality, layers kept
  }
  {
    BlendHook blender;
    RecordingDocument document;
    document.names = {"x"};
    SavePano save(project, &document, "/out/p.JPG", 1, 3000);
    ASSERT_EQ(0, save.Blend(&progress));
    const BlendCall& c = lastBlend();
    EXPECT_EQ("/out/p.JPG", c.output);
    // A save ends at 98 where the preview ends at 100, and passes 1000 as memory instead of 500.
    EXPECT_EQ((std::vector<int>{70, 98, 1000}), (std::vector<int>{c.start, c.end, c.memory}));
  }
}

// The export dialog's quality reached the job, which kept it, but never the blender.
TEST_F(PipelineBlend, SaveAsksForItsQualityAndTheLayersRemoval) {
  auto project = projectOf(3);
  RecordingDocument document;
  document.names = {"x"};
  // Three different values show that the quality is passed through and is not a constant.
  for (int quality : {50, 95, 100}) {
    BlendHook blender;
    SavePano save(project, &document, "/out/p.jpg", 1, 3000, 1500, quality, 0);
    ASSERT_EQ(0, save.Blend(&progress));
    const BlendCall& c = lastBlend();
    EXPECT_TRUE(c.withOptions);
    EXPECT_EQ(quality, c.quality);
    EXPECT_TRUE(c.removesLayers);
    EXPECT_EQ((std::vector<int>{1, 1, 70, 98, 1000}), (std::vector<int>{c.flags, c.jpeg, c.start, c.end, c.memory}));
    EXPECT_EQ(3, c.count);
  }
}

// Each layer the blender reports as read is removed then; the others stay.
TEST_F(PipelineBlend, LayersGoAsTheBlenderReadsThem) {
  const std::filesystem::path dir = platform::runTempDir() / "layers_go";
  std::filesystem::create_directories(dir);
  const std::string prefix = (dir / "pano").string();
  std::vector<std::string> names;
  ASSERT_TRUE(LayerNames(prefix, 3, names));
  // This file shares the folder but its name does not start with the layer prefix, so it shows
  // that removal goes by layer and not by folder.
  const std::string other = (dir / "lmq_tmp_pano.tiff").string();
  // Plain text is enough here, as the hook takes the blender's place and nothing has to decode the
  // layers.
  for (const auto& n : names) std::ofstream(n) << "layer";
  std::ofstream(other) << "preview";
  BlendHook blender;
  // Set after the hook is made and before the blend, so that the call reports its layers as read.
  lastBlend().reportLayers = true;
  BlendRequest request;
  request.output = (dir / "p.jpg").string();
  request.layerPrefix = prefix;
  request.layerCount = 3;
  request.removeLayersWhenRead = true;
  std::string reason;
  ASSERT_EQ(stitch_result::kOk, BlendLayers(request, &progress, reason)) << reason;
  for (const auto& n : names) EXPECT_FALSE(std::filesystem::exists(n)) << n;
  EXPECT_TRUE(std::filesystem::exists(other));
}

// The comparison is case-sensitive and looks at the end of the name: .JPG gives 0, .jpg.png gives
// 0, and a file called jpg without a dot gives 0.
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
  // The number and extension take 8 characters. The first case puts a slash before this prefix,
  // which makes the layer name one character longer than the limit.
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
  // One hook spans the whole loop, so a count of 0 covers all three refused requests.
  EXPECT_EQ(0, lastBlend().calls);

  // The limit itself is still accepted: without the slash, each name is exactly kMaxLayerName
  // long.
  std::vector<std::string> names;
  EXPECT_TRUE(LayerNames(fits, 2, names));
  EXPECT_EQ(kMaxLayerName, names[1].size());
}

TEST_F(PipelineBlend, ABlenderFailureIsReportedAsSuch) {
  // A 0 from the blender means failure, whereas a job's Blend returns 0 for success; BlendLayers
  // has to translate between the two.
  BlendHook blender(0);
  BlendRequest request;
  request.output = "/o/p.tif";
  request.layerPrefix = "/t/pano";
  request.layerCount = 2;
  std::string reason;
  EXPECT_EQ(stitch_result::kBlendFailed, BlendLayers(request, &progress, reason));
  EXPECT_NE(std::string::npos, reason.find("/o/p.tif"));
}

// Two full-size layers of noise for the real blender: no format squeezes their panorama into
// the few kilobytes a full disk has left.
std::string writeLayers(const std::filesystem::path& folder) {
  const int w = 400, h = 200;
  // A fixed seed gives the same noise on every run. The unsigned arithmetic wraps around, which
  // the generator relies on.
  unsigned seed = 12345;
  for (int i = 0; i < 2; ++i) {
    vigra::BRGBImage rgb(w, h);
    vigra::BImage alpha(w, h, vigra::UInt8(0));
    // Layer 0 covers columns 0 to 249 and layer 1 columns 150 to 399, so they overlap by 100
    // columns and together fill the width.
    for (int y = 0; y < h; ++y)
      for (int x = i * 150; x < i * 150 + 250; ++x) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 16 to 23.
        const auto v = static_cast<vigra::UInt8>(seed >> 16);
        rgb(x, y) = vigra::RGBValue<vigra::UInt8>(v, static_cast<vigra::UInt8>(255 - v), v);
        alpha(x, y) = 255;
      }
    const std::string name = (folder / ("pano000" + std::to_string(i) + ".tif")).string();
    vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(name.c_str()));
  }
  // The number and extension are left off, because BlendRequest takes the prefix and the layer
  // names are built from it.
  return (folder / "pano").string();
}

// The reason of a blend that cannot write its file reaches the job's message: the file and the
// system's word.
TEST_F(PipelineBlend, ABlendThatCannotWriteSaysWhy) {
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  // The layers get a folder of their own and not one on the small disk, which is filled later.
  app_test::TempFolder layers;
  const std::string prefix = writeLayers(layers.path());
  const std::filesystem::path readOnly = layers.path() / "read-only";
  std::filesystem::create_directories(readOnly);
  // Mounting needs privileges the test may lack. If it fails, the read-only case is left out and
  // the full-disk cases still run.
  const bool roMounted =
      ::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=1m") == 0;
  struct Case {
    const char* name;
    std::string output;
    const char* why;
  };
  std::vector<Case> cases = {
      {"a full disk, JPEG", (disk.root() / "pano.jpg").string(), "No space left on device"},
      {"a full disk, TIFF", (disk.root() / "pano.tif").string(), "No space left on device"},
      {"a full disk, PNG", (disk.root() / "pano.png").string(), "No space left on device"},
      {"a full disk, BMP", (disk.root() / "pano.bmp").string(), "No space left on device"},
  };
  if (roMounted) cases.push_back({"a read-only file system", (readOnly / "pano.jpg").string(), "Read-only file system"});
  // The colours alone are 400 x 200 x 3 = 240000 bytes of noise, far more than the 8192 left free.
  disk.FillLeaving(8 * 1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlendRequest request;
    request.output = c.output;
    request.layerPrefix = prefix;
    // The same two layers serve every case, so this request does not set removeLayersWhenRead.
    request.layerCount = 2;
    std::string reason;
    EXPECT_EQ(stitch_result::kBlendFailed, BlendLayers(request, &progress, reason));
    EXPECT_NE(std::string::npos, reason.find(c.output)) << reason;
    EXPECT_NE(std::string::npos, reason.find(c.why)) << reason;
    // No partial file may stay behind; on the full disk it would also take space from the next
    // case.
    EXPECT_FALSE(std::filesystem::exists(c.output));
  }
  // The checks in the loop are EXPECTs, so a failed case still gets here. The unmount comes before
  // the layers folder goes out of scope, since a mount point cannot be deleted while something is
  // mounted on it.
  if (roMounted) ::umount2(readOnly.c_str(), MNT_DETACH);
}

}  // namespace
