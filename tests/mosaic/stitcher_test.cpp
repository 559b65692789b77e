/*
 * Exercises the stitch sequence shared by the layer writers, with a remapper and a writer that
 * touch no files. A stitch opens the output, then loads, writes and releases one image after
 * another, and closes the output at the end. FakeRemapper counts the images not yet released and
 * RecordingRemapper logs the calls it receives, so the tests can compare order, regions and
 * cleanup. Both can be told to throw at a chosen image. StitcherTest supplies the ten-image
 * document and the options, and the last test covers the base class, which only prepares a stitch.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/error.hxx>

#include "mosaic/MultiImageRemapper.h"
#include "mosaic/ReduceStitcher.h"
#include "mosaic/TiffMultiLayerRemapper.h"
#include "mosaic/WeightedStitcher.h"
#include "tests/mosaic/mosaic_fixture.h"

using namespace ZerivBase;
using namespace ZerivBase::Mosaic;
using mosaic_test::croppedSource;
using mosaic_test::documentWith;
using mosaic_test::equirectPanorama;

namespace {

using Grey = vigra::BasicImage<unsigned char>;
using Remapped = RemappedPanoImage<Grey, Grey>;

// The largest unsigned value matches none of the image numbers used here, so a failure switch left
// at this default never fires.
constexpr unsigned noImage = ~0u;

// Hands out region-sized images and counts what is still out.
class FakeRemapper : public SingleImageRemapper<Grey, Grey> {
 public:
  Remapped* loadAndRemap(const PanoramaData&, const PanoramaOptions&, unsigned imageNumber, vigra::Rect2D region,
                         AppBase::MultiProgressDisplay& progress) override {
    // Thrown before anything is allocated or counted, so a failed load leaves nothing to release
    // and live stays balanced.
    if (imageNumber == failOn) throw std::runtime_error("cannot read the image file");
    progress.setMessage("remapping");  // needs the stitcher's task
    tasksSeen.push_back(progress.taskStack().size());
    auto* r = new Remapped;
    r->setROI(region);
    loaded.push_back(imageNumber);
    // Ownership passes to the caller here. The count returns to 0 only if the stitcher hands the
    // image back through releaseRemapped, also when a write throws.
    ++live;
    return r;
  }
  void releaseRemapped(Remapped* remapped) override {
    // A null pointer is accepted and not counted, so a release without a loaded image cannot push
    // live below 0.
    if (remapped == nullptr) return;
    delete remapped;
    --live;
  }

  unsigned failOn = noImage;
  std::vector<unsigned> loaded;
  std::vector<std::size_t> tasksSeen;
  int live = 0;
};

struct Write {
  unsigned image;
  unsigned count;
  // The region the remapped image really had when it reached the writer, to be compared with the
  // one the stitcher computed.
  vigra::Rect2D region;
};

// Logs the output calls in the order they arrive and opens the base class's stored regions, image
// set and base name to the tests. It produces no output, so what a test sees is the sequencing
// done by the inherited stitch.
class RecordingRemapper : public MultiImageRemapper<Grey, Grey> {
 public:
  using MultiImageRemapper::MultiImageRemapper;

  void openOutput(const PanoramaOptions&) override { events.push_back("open"); }
  void writeRemappedImage(Remapped& remapped, unsigned imageNumber, unsigned imageCount,
                          const PanoramaOptions&) override {
    // Logged before the possible throws below, so a refused image still shows up in events as its
    // last write.
    events.push_back("write " + std::to_string(imageNumber));
    writes.push_back({imageNumber, imageCount, remapped.roi()});
    if (imageNumber == preconditionOn) vigra_precondition(false, "the writer refuses this image");
    if (imageNumber == failOn) throw std::runtime_error("disk full");
  }
  void closeOutput(const PanoramaOptions&) override { events.push_back("close"); }

  const std::vector<vigra::Rect2D>& rois() const { return m_rois; }
  const std::set<unsigned>& storedImages() const { return m_images; }
  const std::string& basename() const { return m_basename; }

  unsigned preconditionOn = noImage;
  unsigned failOn = noImage;
  std::vector<std::string> events;
  std::vector<Write> writes;
};

class StitcherTest : public ::testing::Test {
 protected:
  // Ten 180 x 90 identity images; image i covers columns 10 i .. 10 i + 20, except image 1,
  // whose crop lies off the source.
  StitcherTest() : opts(equirectPanorama(180, 90)) {
    std::vector<SrcPanoImage> images;
    for (int i = 0; i < 10; ++i) {
      // Image 1 gets a crop that starts at column 300 of a 180 column source, which leaves it
      // without any content. Image 3, for example, covers columns 30 to 49.
      images.push_back(croppedSource(180, 90, 1,
                                     i == 1 ? vigra::Rect2D(300, 0, 400, 90) : vigra::Rect2D(10 * i, 0, 10 * i + 20, 90)));
      // The names differ by image so that an error message can be checked for naming the right
      // photo.
      images.back().setFilename("photos/shot" + std::to_string(i) + ".tif");
    }
    pano = documentWith(images, opts);
  }

  PanoramaOptions opts;
  std::unique_ptr<Panorama> pano;
  AppBase::DummyMultiProgressDisplay progress;
  FakeRemapper remapper;
};

}  // namespace

TEST_F(StitcherTest, EveryImageIsRemappedAndWrittenInOrder) {
  RecordingRemapper stitcher(*pano, progress);
  EXPECT_TRUE(stitcher.collectUsedImages().empty());
  // The numbers are given out of order on purpose: the set sorts them, and the writes must follow
  // as 0, 1, 2.
  stitcher.stitch(opts, {2, 0, 1}, "out/base", remapper);

  EXPECT_EQ((std::vector<std::string>{"open", "write 0", "write 1", "write 2", "close"}), stitcher.events);
  ASSERT_EQ(3u, stitcher.writes.size());
  ASSERT_EQ(3u, stitcher.rois().size());
  for (std::size_t i = 0; i < 3; ++i) {
    // The writer is told the number of images in the document, 10, not the 3 being stitched.
    EXPECT_EQ(10u, stitcher.writes[i].count);
    EXPECT_EQ(stitcher.rois()[i], stitcher.writes[i].region);
  }
  // Image 1 has an empty region and is still remapped and written, but it does not count as used.
  EXPECT_TRUE(stitcher.rois()[1].isEmpty());
  EXPECT_EQ((std::set<unsigned>{0, 2}), stitcher.collectUsedImages());
  EXPECT_EQ("out/base", stitcher.basename());
  EXPECT_EQ(0, remapper.live);
  // Exactly one task was on the stack during each load, and it is gone once the stitch returns.
  EXPECT_EQ((std::vector<std::size_t>{1, 1, 1}), remapper.tasksSeen);
  EXPECT_TRUE(progress.taskStack().empty());
}

TEST_F(StitcherTest, SubsetUsesItsOwnRegionsAndTheDocumentsImageCount) {
  RecordingRemapper stitcher(*pano, progress);
  stitcher.stitch(opts, {2, 5}, "b", remapper);
  ASSERT_EQ(2u, stitcher.writes.size());
  EXPECT_EQ(2u, stitcher.writes[0].image);
  EXPECT_EQ(5u, stitcher.writes[1].image);
  EXPECT_EQ(10u, stitcher.writes[0].count);
  EXPECT_EQ(10u, stitcher.writes[1].count);
  // Regions are stored by position in the set, not by image number, so image 2 is entry 0 here and
  // must still get its own region.
  EXPECT_EQ(estimateOutputRoi(*pano, opts, 2), stitcher.writes[0].region);
  EXPECT_EQ(estimateOutputRoi(*pano, opts, 5), stitcher.writes[1].region);
}

// A layer that cannot be written would leave its photo out of the panorama: whatever the
// writer throws, the stitch ends there and names the image, its photo and the reason.
TEST_F(StitcherTest, AWriterFailureEndsTheStitchNamingTheImage) {
  // The rows cross the position of the failing image with the two kinds of exception. No write
  // follows the failing one, yet the output is still closed: with image 2 failing, image 3 is not
  // attempted.
  const struct {
    const char* name;
    unsigned image;
    bool precondition;  // the way vigra's encoders refuse a file they cannot create
    std::vector<std::string> events;
  } cases[] = {
      {"first, refused", 0, true, {"open", "write 0", "close"}},
      {"middle, refused", 2, true, {"open", "write 0", "write 2", "close"}},
      {"last, refused", 3, true, {"open", "write 0", "write 2", "write 3", "close"}},
      {"first, write error", 0, false, {"open", "write 0", "close"}},
      {"middle, write error", 2, false, {"open", "write 0", "write 2", "close"}},
      {"last, write error", 3, false, {"open", "write 0", "write 2", "write 3", "close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRemapper fake;
    RecordingRemapper stitcher(*pano, progress);
    (c.precondition ? stitcher.preconditionOn : stitcher.failOn) = c.image;
    try {
      stitcher.stitch(opts, {0, 2, 3}, "b", fake);
      // Reaching this line means the failure was swallowed. It records the error without leaving
      // the loop, so the checks below and the other rows still run.
      ADD_FAILURE() << "the stitch reported success";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      const std::string image = std::to_string(c.image);
      EXPECT_NE(std::string::npos, what.find("image " + image + " (photos/shot" + image + ".tif)")) << what;
      EXPECT_NE(std::string::npos, what.find(c.precondition ? "the writer refuses this image" : "disk full")) << what;
      // A vigra violation's own text starts with a heading and spans several lines. The stitch has
      // to reduce it to the bare reason on one line.
      EXPECT_EQ(std::string::npos, what.find('\n')) << what;
      EXPECT_EQ(std::string::npos, what.find("Precondition violation")) << what;
    }
    EXPECT_EQ(c.events, stitcher.events);
    EXPECT_EQ(0, fake.live);
    EXPECT_TRUE(progress.taskStack().empty());
  }
}

// Any other failure leaves the stitch, but nothing stays behind: the remapped image is
// released, the task popped and the output closed.
TEST_F(StitcherTest, OtherFailuresLeaveTheStitchCleanly) {
  const struct {
    const char* name;
    // When loading fails there is no write event for that image, whereas a failing write has
    // already logged one. This is the difference between the two expected lists.
    unsigned loadFails;
    unsigned writeFails;
    std::vector<std::string> events;
  } cases[] = {
      {"load fails", 2, noImage, {"open", "write 0", "close"}},
      {"write fails", noImage, 2, {"open", "write 0", "write 2", "close"}},
  };
  for (const auto& c : cases) {
    FakeRemapper fake;
    fake.failOn = c.loadFails;
    RecordingRemapper stitcher(*pano, progress);
    stitcher.failOn = c.writeFails;
    EXPECT_THROW(stitcher.stitch(opts, {0, 2, 3}, "b", fake), std::runtime_error) << c.name;
    EXPECT_EQ(c.events, stitcher.events) << c.name;
    EXPECT_EQ(0, fake.live) << c.name;
    EXPECT_TRUE(progress.taskStack().empty()) << c.name;
  }
}

TEST_F(StitcherTest, EmptySetIsAnError) {
  RecordingRemapper stitcher(*pano, progress);
  try {
    stitcher.stitch(opts, {}, "b", remapper);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("no images to stitch", e.what());
  }
  // The empty set is refused before the output is opened, so there is nothing to close either.
  EXPECT_TRUE(stitcher.events.empty());

  WeightedStitcher<Grey, Grey> weighted(*pano, progress);
  EXPECT_THROW(weighted.stitch(opts, {}, "b", remapper), std::runtime_error);
}

TEST_F(StitcherTest, StitchingTheStoredSetRecomputesTheRegions) {
  RecordingRemapper stitcher(*pano, progress);
  stitcher.stitch(opts, {0, 3}, "b", remapper);
  PanoramaOptions narrow = opts;
  // Only columns 0 to 14 remain. Image 0 is cut to them, while image 3 starts at column 30 and
  // ends up with an empty region.
  narrow.setOutputRegion(vigra::Rect2D(0, 0, 15, 90));
  // storedImages returns a reference to the stitcher's own set, so the argument and the member are
  // the same object. A stitch that cleared the member before reading the argument would lose the
  // images.
  stitcher.stitch(narrow, stitcher.storedImages(), "b", remapper);
  EXPECT_EQ((std::set<unsigned>{0, 3}), stitcher.storedImages());
  EXPECT_EQ(vigra::Rect2D(0, 0, 15, 90), stitcher.rois()[0]);
  EXPECT_TRUE(stitcher.rois()[1].isEmpty());
  EXPECT_EQ((std::set<unsigned>{0}), stitcher.collectUsedImages());
}

// The base stitch only takes the set and computes the regions; it loads nothing.
TEST_F(StitcherTest, BaseStitchComputesRegionsOnly) {
  ReduceStitcher<Grey, Grey> reduce(*pano, progress);
  reduce.stitch(opts, {0, 1, 4}, "b", remapper);
  // Image 1 drops out because its region is empty, which shows that the regions were computed
  // although nothing was loaded.
  EXPECT_EQ((std::set<unsigned>{0, 4}), reduce.collectUsedImages());
  EXPECT_TRUE(remapper.loaded.empty());
  EXPECT_TRUE(reduce.iccProfile.empty());
}
