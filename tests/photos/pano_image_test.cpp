/*
 * Checks how a panorama settles what kind it is and how long it keeps its picture. The proportions
 * of a new picture decide the kind where they are clear; otherwise the kind set before stays. The
 * kind of the file is kept apart from that of the picture shown, which may be a conversion in
 * memory.
 */
#include "photos/PanoImage.h"
#include "image_test_support.h"

using namespace image_test;

namespace {

class PanoImageTest : public ImageTest {};

// Twice as wide as high gives kind 1, and six to one gives kind 2 in either direction. Other
// shapes, such as 3000 by 1000, keep the kind they had.
TEST_F(PanoImageTest, KindFollowsTheProportions) {
  struct Case {
    int width, height, kindBefore, kindAfter;
  } cases[] = {
      {4000, 2000, 0, 1}, {6000, 1000, 0, 2}, {1000, 6000, 1, 2}, {600, 300, 2, 1},
      {3000, 1000, 0, 0}, {3000, 1000, 2, 2}, {3000, 1000, 1, 1}, {100, 100, 2, 2},
  };
  for (const Case& c : cases) {
    PanoImage pano(wx(dir / "none.jpg"), false);
    // Set before the picture, because a shape that decides nothing falls back on it.
    pano.setKind(c.kindBefore);
    EXPECT_TRUE(pano.setImage(std::make_unique<wxImage>(c.width, c.height, false), true));
    EXPECT_EQ(c.kindAfter, pano.getKind()) << c.width << "x" << c.height;
    EXPECT_EQ(c.width, pano.getWidth());
    EXPECT_EQ(c.height, pano.getHeight());
    EXPECT_TRUE(pano.isReady());
  }
}

TEST_F(PanoImageTest, ReadsItsFileAtOnce) {
  const wxImage sphere = patternImage(64, 32);
  PanoImage pano(savePng("sphere.png", sphere), true);
  EXPECT_EQ(64, pano.getWidth());
  EXPECT_EQ(32, pano.getHeight());
  EXPECT_EQ(PanoImage::KindSpherical, pano.getKind());
  EXPECT_TRUE(pano.isReady());
  ASSERT_TRUE(pano.getImage());
  EXPECT_TRUE(samePixels(sphere, *pano.getImage()));
  // A panorama is not a cached photo.
  EXPECT_EQ(nullptr, ImageCache::getInstance()->addImageFile(pano.GetFileName(), false));

  EXPECT_TRUE(pano.setImageFile(savePng("strip.png", patternImage(60, 10)), false));
  EXPECT_EQ(PanoImage::KindCubeStrip, pano.getKind());
  EXPECT_EQ(60, pano.getWidth());
  // The last argument becomes the ready state: with false the picture is read and measured but not
  // marked ready.
  EXPECT_FALSE(pano.isReady());
}

TEST_F(PanoImageTest, FileKindStaysWithTheFileWhenThePictureIsConverted) {
  PanoImage pano(savePng("sphere.png", patternImage(64, 32)), true);
  EXPECT_EQ(PanoImage::KindSpherical, pano.getFileKind());
  // The page shows a cube strip made in memory: the file is still the sphere.
  pano.setImage(std::make_unique<wxImage>(60, 10, false), true);
  pano.setKind(PanoImage::KindCubeStrip);
  EXPECT_EQ(PanoImage::KindCubeStrip, pano.getKind());
  EXPECT_EQ(PanoImage::KindSpherical, pano.getFileKind());
  // A conversion written to a file replaces both.
  pano.setImageFile(savePng("strip.png", patternImage(60, 10)), true);
  pano.setKind(PanoImage::KindCubeStrip);
  EXPECT_EQ(PanoImage::KindCubeStrip, pano.getFileKind());
  // A file of neither shape keeps the kind it was given.
  pano.setImageFile(savePng("odd.png", patternImage(30, 10)), true);
  // 30 by 10 fits neither shape, so the kind set after the file was read also becomes the file's.
  pano.setKind(PanoImage::KindSpherical);
  EXPECT_EQ(PanoImage::KindSpherical, pano.getFileKind());
}

TEST_F(PanoImageTest, MissingOrBrokenFileGivesNoPictureAndKeepsTheKind) {
  const fs::path later = dir / "later.png";
  PanoImage pano(wx(later), false);
  EXPECT_EQ(0, pano.getWidth());
  EXPECT_EQ(0, pano.getHeight());
  EXPECT_EQ(PanoImage::KindNone, pano.getKind());
  EXPECT_EQ(nullptr, pano.getImage());

  pano.setKind(PanoImage::KindSpherical);
  // The result is true even for a broken file, so it does not tell whether a picture was read; the
  // width of 0 does.
  EXPECT_TRUE(pano.setImageFile(writeBytes("broken.jpg", "no picture"), false));
  EXPECT_EQ(0, pano.getWidth());
  EXPECT_EQ(PanoImage::KindSpherical, pano.getKind());
  EXPECT_TRUE(pano.setImage(nullptr, true));
  EXPECT_EQ(PanoImage::KindSpherical, pano.getKind());

  // Once the file exists, asking for the picture decodes it.
  PanoImage waiting(wx(later), false);
  savePng("later.png", patternImage(20, 10));
  ASSERT_TRUE(waiting.getImage());
  EXPECT_EQ(20, waiting.getImage()->GetWidth());
}

TEST_F(PanoImageTest, HeldPictureIsReleasedWithItsLastHolder) {
  std::weak_ptr<wxImage> watch;
  std::shared_ptr<wxImage> held;
  {
    PanoImage pano(savePng("p.png", patternImage(40, 20)), true);
    watch = pano.getImage();
    held = pano.getImage();
    // Replacing the picture gives up only the panorama's own share of the first one.
    pano.setImage(std::make_unique<wxImage>(12, 2, false), true);
    EXPECT_FALSE(watch.expired());  // still held outside
    // Now watches the second picture, which nobody else holds, so it must go with the panorama at
    // the end of the block.
    watch = pano.getImage();
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(40, held->GetWidth());
}

}  // namespace
