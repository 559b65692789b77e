// The sizes a save offers: what the dialog proposes from the stored choices, and the full size
// at which the photos' centres keep their own pixels.
#include <gtest/gtest.h>

#include "settings/SavePanoConf.h"
#include "stitch/jobs/PanoramaSize.h"
#include "stitch/steps/StitchDocument.h"

namespace {

TEST(PanoramaSize, ProposedSphereIsTheStoredHeightAsTheDialogCorrectsIt) {
  struct Case {
    int stored, width, height;
  } const cases[] = {
      {2000, 4000, 2000},  // a fresh install
      {20, 40, 20},
      {19, 2000, 1000},    // below the least: the dialog's replacement
      {-5, 2000, 1000},
      {20000, 40000, 20000},
      {25000, 40000, 20000},  // above the most: lowered to it
  };
  for (const Case& c : cases) {
    SavePanoConf conf;
    conf.SaveHeight = c.stored;
    const pano_size::SphereSize size = pano_size::proposedSphere(conf);
    EXPECT_EQ(c.width, size.width) << c.stored;
    EXPECT_EQ(c.height, size.height) << c.stored;
  }
}

TEST(PanoramaSize, FullSphereMatchesThePhotosScaleAtTheirCentre) {
  struct Case {
    const char* lens;
    int type;
    float hfov;
    int width;  // 2 pi times the focal length in pixels, rounded up to an even number
  } const cases[] = {
      // f = 400 / tan(21.8 degrees) = 1000.1 pixels
      {"normal", 0, 43.6f, 6284},
      // f = 800 / 1.536 radians = 520.9 pixels
      {"full-frame fisheye", 3, 88.f, 3274},
  };
  for (const Case& c : cases) {
    const auto document = createStitchDocument();
    ASSERT_TRUE(document->Available());
    CropBlock crop{};
    crop.imageWidth = crop.cropWidth = 800;
    crop.imageHeight = crop.cropHeight = 600;
    document->LoadImagesAndPoints({"a.png", "b.png"}, crop, 800, 600, c.hfov, c.type, {});
    const pano_size::SphereSize size = pano_size::fullSphere(*document);
    EXPECT_NEAR(c.width, size.width, 2) << c.lens;
    EXPECT_EQ(size.width, 2 * size.height) << c.lens;
  }
  // A document without photos offers no full size.
  const auto empty = createStitchDocument();
  EXPECT_EQ(0, pano_size::fullSphere(*empty).width);
}

}  // namespace
