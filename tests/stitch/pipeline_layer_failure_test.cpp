// A save whose layer for one photo cannot be written, as the program runs it: the real document,
// layer writer and blender. The save fails naming the photo and the system's reason, and the
// panorama saved earlier under that name keeps every byte.
#include "pipeline_test_support.h"

#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"
#include "stitch/steps/StitchDocument.h"
#include "tests/shell/small_disk.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

const std::string kGrid = VELMORA_TEST_DATA "/photos/grid6/";

std::string layerName(const std::string& prefix, unsigned image) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%04u.tif", image);
  return prefix + suffix;
}

class PipelineLayerFailure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  void SetUp() override {
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(kGrid + "view0" + std::to_string(i) + ".png");
    project = loadPhotos(paths, 2 * std::atan(400 / 1000.071345) * 180 / 3.14159265358979323846);
    preview = std::make_unique<PreViewPano>(project);
    EventSink sink;
    VelmoraJob(preview.get()).Run(&progress, &sink);
    sink.drain();
    ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
    out = fs::path(preview->PreviewFile()).parent_path() / "saved";
    fs::create_directories(out);
    target = out / "pano.jpg";
  }

  // Saves at 1200 pixels to the target; the sink holds the outcome.
  void save(EventSink& sink) {
    SavePano job(project, preview->GetPanorama(), wxString::FromUTF8(target.string()), 1, 1200, 600, 90, 0);
    VelmoraJob(&job).Run(&progress, &sink);
    sink.drain();
  }

  // The save fails naming image k, its photo and `why`, and leaves the earlier panorama alone.
  void expectFailureNaming(unsigned image, const std::string& why, const std::string& earlier) {
    EventSink sink;
    save(sink);
    EXPECT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), sink.codes) << "the save reported success";
    EXPECT_EQ((std::vector<int>{stitch_result::kException}), sink.values);
    const std::string text = sink.texts.empty() ? std::string() : sink.texts[0];
    EXPECT_NE(std::string::npos, text.find("image " + std::to_string(image) + " (" + kGrid + "view0" +
                                            std::to_string(image) + ".png)"))
        << text;
    EXPECT_NE(std::string::npos, text.find(why)) << text;
    EXPECT_TRUE(sink.doneKinds.empty());
    EXPECT_TRUE(earlier == bytesOf(target)) << "the earlier panorama was replaced";
    EXPECT_EQ((std::vector<std::string>{"pano.jpg"}), namesIn(out));
  }

  RecordingProgress progress;
  boost::shared_ptr<LmqData> project;
  std::unique_ptr<PreViewPano> preview;
  fs::path out, target;
};

// Something in the way of one layer's file: the writer cannot create it.
TEST_F(PipelineLayerFailure, ALayerInTheWayFailsTheSaveNamingItsPhoto) {
  {
    EventSink sink;
    save(sink);
    ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
  }
  const std::string earlier = bytesOf(target);
  ASSERT_FALSE(earlier.empty());
  const std::string prefix = preview->GetPanorama()->tempPrefix;
  const struct {
    const char* name;
    unsigned image;
  } cases[] = {{"first", 0}, {"middle", 2}, {"last", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string blocked = layerName(prefix, c.image);
    fs::remove(blocked);
    fs::create_directory(blocked);
    expectFailureNaming(c.image, "Is a directory", earlier);
    fs::remove(blocked);
  }
}

// The layers' folder runs out of files after three layers, as a small data folder does.
TEST_F(PipelineLayerFailure, AFolderOutOfFilesFailsTheSaveAtTheFirstLayerItCannotTake) {
  app_test::SmallDisk disk("size=64m,nr_inodes=40,mode=0700");
  SKIP_WITHOUT_SMALL_DISK(disk);
  {
    EventSink sink;
    save(sink);
    ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
  }
  const std::string earlier = bytesOf(target);
  StitchDocument* document = preview->GetPanorama();
  const std::string prefix = document->tempPrefix;
  document->tempPrefix = (disk.root() / "pano").string();
  ASSERT_TRUE(disk.FillFilesLeaving(3)) << "the small disk never ran out of files";
  expectFailureNaming(3, "No space left on device", earlier);
  document->tempPrefix = prefix;
}

}  // namespace
