/*
 * Checks that a region-sized image and its mask can be addressed in panorama coordinates, and that
 * the seam blend can read such an image. The first test drives ROIImage alone through setROI, the
 * pixel getters and the shifted iterators. The second fills a RemappedPanoImage and blends it into
 * an empty panorama and alpha.
 */
#include <gtest/gtest.h>

#include <vigra/basicimage.hxx>
#include <vigra/error.hxx>

#include "mosaic/RemappedPanoImage.h"
#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/ROIImage.h"
#include "vigra_ext/blend/BlendImageIntoPanorama.h"

namespace {

using Grey = vigra::BasicImage<unsigned char>;
using Roi = vigra_ext::ROIImage<Grey, Grey>;

}  // namespace

TEST(ROIImage, PanoramaCoordinatesAddressImageAndMask) {
  Roi r;
  EXPECT_EQ(vigra::Size2D(0, 0), r.m_image.size());
  EXPECT_THROW(r.imageUpperLeft(), vigra::PreconditionViolation);
  r.setROI(vigra::Rect2D(10, 20, 14, 23));
  ASSERT_EQ(vigra::Size2D(4, 3), r.m_image.size());
  r.m_image(1, 2) = 7;
  r.m_mask(1, 2) = 255;
  EXPECT_EQ(7, r.getPixel(11, 22));
  EXPECT_EQ(255, r.getMask(11, 22));
  EXPECT_EQ(0, r.getPixel(14, 22));  // right edge is exclusive
  EXPECT_EQ(0, r.getMask(9, 22));
  EXPECT_EQ(7, r.imageUpperLeft()(11, 22));
  EXPECT_EQ(255, r.maskUpperLeft()(11, 22));
  // The upper-left iterator is shifted back by the region's origin to (-10, -20), while the
  // lower-right one marks the stored end (4, 3). Their difference is therefore (14, 23), not the
  // region's size.
  EXPECT_EQ(vigra::Diff2D(14, 23), r.imageLowerRight() - r.imageUpperLeft());

  // The same size keeps the pixels; an empty region gives one pixel.
  r.setROI(vigra::Rect2D(0, 0, 4, 3));
  EXPECT_EQ(7, r.m_image(1, 2));
  r.setROI(vigra::Rect2D(5, 5, 5, 9));
  EXPECT_EQ(vigra::Size2D(1, 1), r.m_mask.size());
}

// The seam blend reads a remapped image through its panorama-coordinate iterators.
TEST(ROIImage, RemappedImageFitsTheSeamBlend) {
  ZerivBase::Mosaic::RemappedPanoImage<Grey, Grey> remapped;
  remapped.setROI(vigra::Rect2D(2, 1, 6, 4));
  remapped.m_image.init(9);
  remapped.m_mask.init(255);
  // Storage pixel (0, 0) is panorama pixel (2, 1), where the alpha must stay 0 below.
  remapped.m_mask(0, 0) = 0;
  Grey pano(8, 6, static_cast<unsigned char>(0));
  Grey alpha(8, 6, static_cast<unsigned char>(0));
  AppBase::DummyMultiProgressDisplay progress;
  vigra_ext::blendImageIntoPanorama(remapped, vigra::destImageRange(pano), vigra::destImage(alpha), vigra::Rect2D(),
                                    progress);
  EXPECT_EQ(9, pano(3, 2));
  EXPECT_EQ(255, alpha(5, 3));
  EXPECT_EQ(0, alpha(2, 1));  // masked out
  EXPECT_EQ(0, pano(6, 3));   // outside the region
}
