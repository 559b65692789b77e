/*
 * Exercises the stitch steps one by one, without running a whole job: crop geometry, grey
 * sampling, fisheye resampling, key point detection, matching and remapping. Detection fills a
 * DetectionParams that the matching calls then take, and it leaves points and a detection key on
 * the photo, which decide whether the next detection does any work. Matching is steered by the
 * project's autoMatch flag, which it clears after use. Remapping gets a lambda in place of the
 * layer writer, so the options it prepares can be inspected and failures thrown at will. The image
 * cache and the cached-image director are shared by the whole process, so tests that disturb them
 * also check or restore them.
 */
#include "pipeline_test_support.h"

#include "panodata/Panorama.h"
#include "panodata/PanoramaOptions.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/steps/DetectFeatures.h"
#include "stitch/steps/MatchFeatures.h"
#include "stitch/steps/RemapRun.h"
#include "stitch/zsift/KeyPoint.h"
#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/CachedFileImageDirector.h"
#include "vigra_ext/ThreadManager.h"
#include "platform/processors.h"
#include "photos/ImageCache.h"
#include "tests/shell/small_disk.h"

#include <vigra/rgbvalue.hxx>

#include <cmath>
#include <csignal>
#include <stdexcept>

using namespace pipeline_test;

namespace {

class PipelineSteps : public ::testing::Test {
 protected:
  // The PNG loads below depend on the image handlers registered here.
  static void SetUpTestSuite() { initToolkit(); }
};

// Fills only the crop size and the circle; the remaining fields keep their defaults. Which half
// counts depends on the image type passed along with the block: the rectangle cases use type 0 or
// 3, the circle cases type 2.
CropBlock crop(int w, int h, double cx = 0, double cy = 0, double r = 0) {
  CropBlock b;
  b.cropWidth = w;
  b.cropHeight = h;
  b.circleCenterX = cx;
  b.circleCenterY = cy;
  b.circleRadius = r;
  return b;
}

// The first grid view as the project's photo, uncropped, with its field of view.
FakePhoto* addGridView(LmqData& project) {
  wxImage pixels;
  // A null return means the test picture could not be read, so callers assert on the pointer
  // before using it.
  if (!pixels.LoadFile(VELMORA_TEST_DATA "/photos/grid6/view00.png")) return nullptr;
  auto* photo = new FakePhoto(VELMORA_TEST_DATA "/photos/grid6/view00.png", pixels);
  photo->setHFOV(43.6);
  photo->setCropInfo(crop(800, 600));
  // The project takes the photo over, so the returned pointer is for looking and changing, not for
  // deleting.
  project.AddImage(photo);
  return photo;
}

TEST_F(PipelineSteps, DetectionGeometry) {
  struct Case {
    const char* name;
    int type;
    CropBlock block;
    int imageW, imageH;
    // Listed as left, top, width, height, scale, then the width and height used for detection.
    DetectionGeometry expected;
  };
  // The scale brings the longer side down to the limit and never enlarges: 4000 wide gives 800 /
  // 4000 = 0.2. Detection sizes are cut, not rounded: 400 * 800 / 801 is 399.5 and becomes 399.
  // For the clipped circle, 800 - 900 = -100 moves to 0 and the right edge at 1700 stops at the
  // photo's 1500, yet the height stays 1800, so the scale is 800 / 1800 and the width 1500 * 0.444
  // = 666.
  const Case cases[] = {
      {"large crop shrinks to 800", 0, crop(4000, 3000), 4000, 3000, {0, 0, 4000, 3000, 0.2, 800, 600}},
      {"full-frame fisheye allows 1024", 3, crop(1024, 700), 1024, 700, {0, 0, 1024, 700, 1.0, 1024, 700}},
      {"801 wide stays 800 wide", 0, crop(801, 400), 801, 400, {0, 0, 801, 400, 800.0 / 801, 800, 399}},
      {"circle left of the photo starts at 0", 2, crop(1800, 1800, 800, 900, 900), 1500, 1800,
       {0, 0, 1500, 1800, 800.0 / 1800, 666, 800}},
      {"circle inside", 2, crop(600, 600, 1000, 800, 300), 2000, 1600, {700, 500, 600, 600, 1.0, 600, 600}},
      {"a record never filled means the whole photo", 0, CropBlock{}, 640, 480, {0, 0, 640, 480, 1.0, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectionGeometry g;
    ASSERT_TRUE(ComputeDetectionGeometry(c.type, c.block, c.imageW, c.imageH, g));
    EXPECT_EQ(c.expected.left, g.left);
    EXPECT_EQ(c.expected.top, g.top);
    EXPECT_EQ(c.expected.width, g.width);
    EXPECT_EQ(c.expected.height, g.height);
    EXPECT_DOUBLE_EQ(c.expected.scale, g.scale);
    EXPECT_EQ(c.expected.detectWidth, g.detectWidth);
    EXPECT_EQ(c.expected.detectHeight, g.detectHeight);
  }
  DetectionGeometry g;
  // The circle spans 4950 to 5050 across, wholly past a photo 640 wide, so no area is left to
  // detect in.
  EXPECT_FALSE(ComputeDetectionGeometry(2, crop(100, 100, 5000, 50, 50), 640, 480, g)) << "crop outside";
  EXPECT_FALSE(ComputeDetectionGeometry(0, crop(100, 100), 0, 0, g)) << "no pixels";
}

TEST_F(PipelineSteps, SampleGreyAveragesTheRedOfTheNeighbours) {
  wxImage image(4, 4);
  // The three pixels painted next hold red alone, so a weighted grey of (100, 0, 0) would not give
  // 100. The background's red of 0 pulls the average down if a wrong neighbour is read.
  image.SetRGB(wxRect(0, 0, 4, 4), 0, 9, 9);
  image.SetRGB(0, 0, 100, 0, 0);
  image.SetRGB(1, 0, 200, 0, 0);
  image.SetRGB(3, 3, 255, 0, 0);
  EXPECT_EQ(100, sampleGrey(image, 0.2, 0.2));  // all four reads land on (0, 0)
  // Two reads of 100 and two of 200 average to 150.
  EXPECT_EQ(150, sampleGrey(image, 0.6, 0.4));  // x0 = 0, x1 = 1, y0 = y1 = 0
  EXPECT_EQ(255, sampleGrey(image, 3.9, 3.9));  // clamped to the last pixel
}

TEST_F(PipelineSteps, FisheyeResamplingLooksAlongTheAxisAtTheCentre) {
  // An odd width gives the circle a true middle pixel, 50. Red is twice the column, at most 200,
  // so it fits a byte and tells which column a resampled pixel came from; the tolerance of 2 is
  // one column.
  const int w = 101;
  wxImage source(w, w);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x) source.SetRGB(x, y, static_cast<unsigned char>(x * 2), 0, 0);
  wxImage out(w, w);
  ResampleCircularFisheye(source, out, 180.f);
  EXPECT_NEAR(source.GetRed(50, 50), out.GetRed(50, 50), 2);
  // The corner of the equirectangular view (90 degrees left, 90 up) is the top of the circle.
  EXPECT_NEAR(source.GetRed(50, 0), out.GetRed(0, 0), 2);
}

TEST_F(PipelineSteps, DetectionStoresKeyPointsAndTheScale) {
  LmqData project;
  FakePhoto* photo = addGridView(project);
  ASSERT_TRUE(photo);
  DetectionParams params;
  RecordingProgress progress;
  std::string reason;
  // The 7 is the progress value to report, seen again in the recorded values below.
  ASSERT_EQ(0, DetectImageFeatures(*photo, 7, &progress, params, reason));
  EXPECT_GT(photo->GetKeypoints().size(), 50u);
  EXPECT_EQ(800, params.width);
  EXPECT_EQ(600, params.height);
  // The longer side is 800 already, so nothing is scaled.
  EXPECT_EQ(1.0, params.scale);
  EXPECT_DOUBLE_EQ(43.6, params.hfov);
  EXPECT_EQ((std::vector<int>{7}), progress.values);

  // This photo has a size but neither pixels nor a file behind its path, so detection has to fail
  // and name it.
  FakePhoto missing("/grid/none.png", 10, 10);
  EXPECT_EQ(stitch_result::kStepFailed, DetectImageFeatures(missing, 0, nullptr, params, reason));
  EXPECT_NE(std::string::npos, reason.find("none.png"));
}

// The photo is fine but the cache cannot keep its copy: the reason is the cache's, with the
// system's word, and not that the photo cannot be read.
TEST_F(PipelineSteps, DetectionOnAFullCacheDiskSaysWhy) {
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  const std::string path = VELMORA_TEST_DATA "/photos/grid6/view00.png";
  ASSERT_TRUE(ImageCache::setTempDir(wxString::FromUTF8((disk.root() / "cache").string())));
  // The photo itself lies outside the small disk and still loads; only the cache's copy runs out
  // of room.
  disk.FillLeaving(64 * 1024);
  {
    // The inner block ends the photo's life before the cache it uses is destroyed.
    OriginalImage photo;
    photo.setFileName(wxString::FromUTF8(path));
    EXPECT_TRUE(photo.loadFromFile());
    DetectionParams params;
    std::string reason;
    EXPECT_EQ(stitch_result::kStepFailed, DetectImageFeatures(photo, 0, nullptr, params, reason));
    EXPECT_NE(std::string::npos, reason.find(path)) << reason;
    EXPECT_NE(std::string::npos, reason.find("No space left on device")) << reason;
  }
  // The cache is shared by the process: without this reset later tests would go on writing to the
  // full disk.
  ImageCache::destroyInstance();
  ASSERT_TRUE(ImageCache::setTempDir(wxString::FromUTF8(platform::runTempDir().string())));
}

TEST_F(PipelineSteps, DetectingTheSamePictureAgainKeepsItsPoints) {
  LmqData project;
  FakePhoto* photo = addGridView(project);
  ASSERT_TRUE(photo);
  DetectionParams params;
  std::string reason;
  ASSERT_EQ(0, DetectImageFeatures(*photo, 0, nullptr, params, reason));
  const auto first = photo->GetKeypoints();
  ASSERT_FALSE(first.empty());

  RecordingProgress progress;
  ASSERT_EQ(0, DetectImageFeatures(*photo, 12, &progress, params, reason));
  EXPECT_EQ(first, photo->GetKeypoints()) << "same picture, same values: the points stay";
  // Progress is reported even when the detection itself is skipped.
  EXPECT_EQ((std::vector<int>{12}), progress.values);

  // Another field of view, another crop or points changed in place by matching: detected anew.
  photo->setHFOV(50.0);
  ASSERT_EQ(0, DetectImageFeatures(*photo, 0, nullptr, params, reason));
  EXPECT_NE(first[0], photo->GetKeypoints()[0]);
  const auto second = photo->GetKeypoints();
  photo->setCropInfo(crop(700, 600));
  ASSERT_EQ(0, DetectImageFeatures(*photo, 0, nullptr, params, reason));
  EXPECT_NE(second[0], photo->GetKeypoints()[0]);
  const auto third = photo->GetKeypoints();
  // Matching drum fisheyes moves the points in place; other matching leaves them.
  ZerivBase::CPVector job;
  // Matching does its work only with this flag set and clears it afterwards, hence the second
  // setting before the drum run.
  project.autoMatch = true;
  MatchProjectFeatures(project, params, nullptr, job, reason);
  EXPECT_NE(0u, photo->GetDetectionKey());
  DetectionParams drum = params;
  drum.imageType = 5;
  project.autoMatch = true;
  MatchProjectFeatures(project, drum, nullptr, job, reason);
  // A key of 0 marks points that no longer stand for a detection, so the next call detects again
  // although picture, crop and field of view are unchanged.
  EXPECT_EQ(0u, photo->GetDetectionKey());
  ASSERT_EQ(0, DetectImageFeatures(*photo, 0, nullptr, params, reason));
  EXPECT_NE(third[0], photo->GetKeypoints()[0]);
}

TEST_F(PipelineSteps, CropOriginIsTheCircleSquaresCorner) {
  float dx = -1, dy = -1;
  // Across, 1000 - 900 = 100; down, 800 - 900 = -100, which is held at 0. Starting both at -1
  // shows that each is written.
  CropOrigin(crop(0, 0, 1000, 800, 900), dx, dy);
  EXPECT_EQ(100.f, dx);
  EXPECT_EQ(0.f, dy);
}

TEST_F(PipelineSteps, MatchingKeepsHandMadePointsAndDropsOldMatches) {
  LmqData project;
  project.AddImage(new FakePhoto("/p/a.jpg", 10, 10));
  project.AddImage(new FakePhoto("/p/b.jpg", 10, 10));
  ZerivBase::CPVector stored;
  // Five matched points and two hand-made ones, seven in all; only the hand-made two may outlive a
  // matching run.
  for (int i = 0; i < 5; ++i) stored.push_back(point(0, 1, true));
  stored.push_back(point(0, 1, false));
  stored.push_back(point(1, 0, false));
  project.SetControlPoints(stored);
  RecordingProgress progress;
  // One matched point already in the job's list shows whether a run leaves that list alone or
  // replaces it.
  ZerivBase::CPVector job{point(0, 1, true)};
  std::string reason;

  // Flag clear: the stored points stay, only 40 is reported.
  ASSERT_EQ(0, MatchProjectFeatures(project, DetectionParams{}, &progress, job, reason));
  EXPECT_EQ((std::vector<int>{40}), progress.values);
  EXPECT_EQ(7u, project.GetControlPoints().size());
  EXPECT_EQ(1u, job.size());

  // Flag set, no key points: the matcher is not asked; the hand-made points remain.
  project.autoMatch = true;
  ASSERT_EQ(0, MatchProjectFeatures(project, DetectionParams{}, &progress, job, reason));
  // The job's own matched point is gone too: its list now equals the project's, the two hand-made
  // points in their stored order.
  ASSERT_EQ(2u, job.size());
  EXPECT_EQ(0, job[0].autoMatched);
  EXPECT_EQ(1u, job[1].image1);
  EXPECT_EQ(job, project.GetControlPoints());
  EXPECT_FALSE(project.autoMatch);
}

TEST_F(PipelineSteps, RemapRunSetsTheLayerOptionsAndAlwaysResetsTheCache) {
  ZerivBase::Panorama document;
  std::string reason;
  // An empty writer is reported as unavailable instead of being called.
  EXPECT_EQ(stitch_result::kUnavailable, RunRemap(document, 2000, 2, "/t/pano", nullptr, {}, reason));

  ZerivBase::PanoramaOptions seen;
  std::string seenPrefix;
  auto record = [&](ZerivBase::Panorama&, AppBase::ProgressDisplay&, const ZerivBase::PanoramaOptions& o,
                    const ZerivBase::UIntSet&, const std::string& prefix, virProgress*) {
    // Copied, because the checks come after the run has returned.
    seen = o;
    seenPrefix = prefix;
  };
  ASSERT_EQ(0, RunRemap(document, 2000, 2, "/t/pano", nullptr, record, reason)) << reason;
  EXPECT_EQ(3, seen.outputFormat);
  EXPECT_EQ("NONE", seen.tiffCompression);
  EXPECT_FALSE(seen.tiffSaveCropped);
  EXPECT_EQ(2, seen.blender);
  EXPECT_EQ(0, seen.remapper);
  EXPECT_EQ(2, seen.projection);
  EXPECT_EQ(2000u, seen.width);
  EXPECT_EQ("/t/pano", seenPrefix);
  EXPECT_EQ(platform::processorCount(), vigra_ext::ThreadManager::instance()->threadCount());

  // A run that throws with a disk-backed image alive must not spoil the next run's budget.
  std::unique_ptr<vigra::CachedFileImage<vigra::RGBValue<unsigned char>>> leaked;
  auto failing = [&](ZerivBase::Panorama&, AppBase::ProgressDisplay&, const ZerivBase::PanoramaOptions&,
                     const ZerivBase::UIntSet&, const std::string&, virProgress*) {
    // Held outside the lambda, so the image outlives the throw and is still alive when the
    // director is asked for its count, which must be 0 all the same.
    leaked = std::make_unique<vigra::CachedFileImage<vigra::RGBValue<unsigned char>>>(64, 64);
    throw std::runtime_error("no space left");
  };
  EXPECT_EQ(stitch_result::kException, RunRemap(document, 2000, 2, "/t/pano", nullptr, failing, reason));
  EXPECT_NE(std::string::npos, reason.find("no space left"));
  EXPECT_EQ(0u, vigra::CachedFileImageDirector::getInstance().numImages());
  EXPECT_EQ(0, RunRemap(document, 4000, 2, "/t/pano", nullptr, record, reason)) << reason;
  EXPECT_EQ(4000u, seen.width);

  // vigra's texts start with a line break: the reason is one line with something after the
  // colon.
  auto codec = [&](ZerivBase::Panorama&, AppBase::ProgressDisplay&, const ZerivBase::PanoramaOptions&,
                   const ZerivBase::UIntSet&, const std::string&, virProgress*) {
    throw std::runtime_error("\nPrecondition violation!\ndid not find a matching file type.\n(codecmanager.cxx:233)\n");
  };
  EXPECT_EQ(stitch_result::kException, RunRemap(document, 2000, 2, "/t/pano", nullptr, codec, reason));
  // The leading and trailing breaks are dropped and the inner ones become single spaces.
  EXPECT_EQ("remapping failed: Precondition violation! did not find a matching file type. (codecmanager.cxx:233)",
            reason);
}

}  // namespace

namespace {

TEST(PipelineStepsDeathTest, AnInterruptDuringRemappingEndsWithStatus130WhenAllowed) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Raised from inside the writer, so the signal arrives while RunRemap is in progress.
  auto interrupted = [](ZerivBase::Panorama&, AppBase::ProgressDisplay&, const ZerivBase::PanoramaOptions&,
                        const ZerivBase::UIntSet&, const std::string&, virProgress*) { std::raise(SIGINT); };
  // The block runs in a child process, which keeps the signal and the interrupt setting away from
  // the other tests. Status 130 is 128 plus SIGINT's 2; if RunRemap simply returned, the check
  // would fail.
  EXPECT_EXIT(
      {
        SetRemapInterruptExit(true);
        ZerivBase::Panorama document;
        std::string reason;
        RunRemap(document, 100, 2, "/t/pano", nullptr, interrupted, reason);
      },
      ::testing::ExitedWithCode(130), "");
}

}  // namespace
