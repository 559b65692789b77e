/*
 * Finds output rectangles by mapping backwards: each cell of a small grid asks the transform where
 * in the photo it comes from. estimateImageCoverage does the work and the other entry points wrap
 * it, regionOf building the transform from one image and the options. estimateOutputRois spreads
 * regionOf over threads, which read shared sources and options and write separate slots of one
 * result vector.
 */
#include "mosaic/ImageCoverage.h"

#include <algorithm>
#include <cmath>

#include <vigra/flatmorphology.hxx>

#include "mosaic/RemappedPanoImage.h"
#include "platform/processors.h"
#include "vigra_ext/remap/StripeRunner.h"
#include "zeriv_utils/utils.h"

namespace ZerivBase {
namespace Mosaic {

namespace {

constexpr double miniatureSide = 180.0;

// Whether the source position lies in the crop area: inside a crop circle, boundary
// included, on the unrounded position; inside a rectangle on the rounded one.
bool insideCrop(const SrcPanoImage& src, double xs, double ys, int ix, int iy) {
  const vigra::Rect2D crop = src.getCropRect();
  if (src.getCropMode() == 2) {
    // A 100 x 80 crop at the origin has its centre at (50, 40) and radius 40: the shorter half
    // side, so the circle never leaves the rectangle.
    const double cx = crop.left() + (crop.right() - crop.left()) * 0.5;
    const double cy = crop.top() + (crop.bottom() - crop.top()) * 0.5;
    const double r = std::min((crop.right() - crop.left()) * 0.5, (crop.bottom() - crop.top()) * 0.5);
    return (xs - cx) * (xs - cx) + (ys - cy) * (ys - cy) <= r * r;
  }
  // Right and bottom are exclusive, as in every vigra rectangle: with right at 100, column 99 is
  // inside and 100 is not.
  return crop.left() <= ix && ix < crop.right() && crop.top() <= iy && iy < crop.bottom();
}

}  // namespace

void estimateImageCoverage(const SrcPanoImage& src, const PanoramaOptions& options, const PTools::Transform& transform,
                           vigra::Rect2D& region, vigra::BasicImage<unsigned char>& coverage, double& scale) {
  const vigra::Rect2D outputArea = panoramaOutputArea(options);
  const double w = options.width;
  const double h = options.height;
  // The smaller ratio makes the longer side fit: 3600 x 1800 gives 0.05 and a 180 x 90 miniature.
  // A panorama below 180 pixels gets a scale above 1 and is enlarged.
  const double s = std::min(miniatureSide / w, miniatureSide / h);
  scale = s;
  const int cw = static_cast<int>(std::ceil(w * s));
  const int ch = static_cast<int>(std::ceil(h * s));

  // Rounding outwards keeps cells that the region of interest only partly fills. The intersection
  // below then keeps the loop indices within the miniature's images.
  vigra::Rect2D mini(static_cast<int>(std::floor(outputArea.left() * s)), static_cast<int>(std::floor(outputArea.top() * s)),
                     static_cast<int>(std::ceil(outputArea.right() * s)), static_cast<int>(std::ceil(outputArea.bottom() * s)));
  mini &= vigra::Rect2D(0, 0, cw, ch);
  const int sl = mini.left(), st = mini.top(), sr = mini.right(), sb = mini.bottom();

  vigra::BasicImage<unsigned char> covered(cw, ch, static_cast<unsigned char>(0));
  const bool masks = src.hasActiveMasks();
  for (int y = st; y < sb; ++y) {
    for (int x = sl; x < sr; ++x) {
      double xs;
      double ys;
      transform.mapImageCoordinate(xs, ys, x / s, y / s);  // a failure leaves (-1, -1), tested like any position
      const int ix = zeriv_utils::roundToNearestInt(xs);
      const int iy = zeriv_utils::roundToNearestInt(ys);
      const bool inside = insideCrop(src, xs, ys, ix, iy) && !(masks && src.isInsideActiveMasks(ix, iy));
      covered(x, y) = inside ? 255 : 0;
    }
  }

  // The filter writes into an image that already has its size, so a caller's buffer is resized
  // only when it does not fit.
  if (coverage.width() != cw || coverage.height() != ch) coverage.resize(cw, ch, static_cast<unsigned char>(0));
  // Rank 1.0 picks the maximum within the disc, which makes this a dilation. It makes up for photo
  // edges that fall between two sampled positions.
  vigra::discRankOrderFilter(vigra::srcImageRange(covered), vigra::destImage(coverage), 1, 1.0f);

  // The box starts inverted, so the first covered cell replaces the minima; they keep their start
  // values when nothing is covered. The scan stays within the region of interest, although the
  // dilation may have spread past it.
  int minX = sr, minY = sb, maxX = sl, maxY = st;
  for (int y = st; y < sb; ++y) {
    for (int x = sl; x < sr; ++x) {
      if (coverage(x, y) == 0) continue;
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
  }
  if (minX == sr || minY == sb || maxX == sl || maxY == st) {
    region = vigra::Rect2D(0, 0, 0, 0);
    return;
  }
  // The maxima are the last covered cells while a rectangle's end is exclusive, hence the + 1: at
  // scale 0.05, cells 10 to 19 become pixels 200 to 400.
  const vigra::Rect2D estimate(zeriv_utils::roundToNearestInt(minX / s), zeriv_utils::roundToNearestInt(minY / s),
                               zeriv_utils::roundToNearestInt((maxX + 1) / s),
                               zeriv_utils::roundToNearestInt((maxY + 1) / s));
  // The miniature's round-up can reach past the panorama: clip to the panorama as well.
  vigra::Rect2D clipped = outputArea;
  clipped &= estimate;
  region = clipped;
}

void estimateImageCoverageRect(const SrcPanoImage& src, const PanoramaOptions& options,
                               const PTools::Transform& transform, vigra::Rect2D& region) {
  vigra::BasicImage<unsigned char> coverage;
  double scale = 0.0;
  estimateImageCoverage(src, options, transform, region, coverage, scale);
}

namespace {

vigra::Rect2D regionOf(const SrcPanoImage& src, const PanoramaOptions& options) {
  // Every call builds its own transform, so parallel calls share none.
  PTools::Transform transform;
  transform.initPanoToImage(src, options);
  vigra::Rect2D region;
  estimateImageCoverageRect(src, options, transform, region);
  return region;
}

}  // namespace

vigra::Rect2D estimateOutputRoi(const PanoramaData& pano, const PanoramaOptions& options, unsigned imageNumber) {
  return regionOf(pano.imageCopy(imageNumber), options);
}

std::vector<vigra::Rect2D> estimateOutputRois(const PanoramaData& pano, const PanoramaOptions& options,
                                              const std::set<unsigned>& images) {
  // Each image's region is its own: the images are mapped on threads side by side, from
  // copies taken here so that the threads only read.
  std::vector<SrcPanoImage> sources;
  sources.reserve(images.size());
  for (unsigned image : images) sources.push_back(pano.imageCopy(image));
  std::vector<vigra::Rect2D> regions(sources.size());
  const int count = static_cast<int>(sources.size());
  // At least one stripe is kept for an empty set, where the loop below simply finds nothing to do.
  const int stripes = std::max(1, std::min(count, platform::processorCount()));
  vigra_ext::runStripes(stripes, [&](int stripe) {
    // Images are dealt out in turn: with 7 images and 3 stripes, stripe 0 takes 0, 3 and 6. No two
    // stripes write the same slot, so no lock is needed, and the results keep the order of the
    // set.
    for (int k = stripe; k < count; k += stripes) regions[k] = regionOf(sources[k], options);
  });
  return regions;
}

}  // namespace Mosaic
}  // namespace ZerivBase
