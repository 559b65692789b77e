/*
 * Estimates how much of an image the others cover, by sending a grid of its pixels to the panorama
 * and from there into each other image. The constructor builds both transforms for each image,
 * computeOverlaps fills one row of shares for each image in the subset, and the queries read those
 * rows. Until computeOverlaps has run, two different images overlap by 0.
 */
#include "algorithms/overlap/CalculateImageOverlap.h"

#include <algorithm>

namespace ZerivBase {

namespace {
// The inside test at the truncated position; positions beyond the int range are outside.
bool insideAtTruncated(const SrcPanoImage& image, double x, double y) {
  constexpr double limit = 2147483647.0;
  // Written as a negation so that NaN counts as outside too; converting such values to int would
  // be undefined.
  if (!(x > -limit && x < limit && y > -limit && y < limit)) return false;
  return image.isInsideCropArea(static_cast<int>(x), static_cast<int>(y), true);
}
}  // namespace

CalculateImageOverlap::CalculateImageOverlap(const PanoramaData& panorama)
    : m_count(panorama.getImageCount()), m_panorama(panorama) {
  if (m_count == 0) return;
  m_overlap.assign(m_count, std::vector<double>(m_count, 0.0));
  const PanoramaOptions options = panorama.outputOptions();
  for (unsigned int i = 0; i < m_count; ++i) {
    m_panoToImage.push_back(std::make_unique<PTools::Transform>());
    m_panoToImage.back()->initPanoToImage(panorama, i, options, vigra::Diff2D(0, 0));
    m_imageToPano.push_back(std::make_unique<PTools::Transform>());
    m_imageToPano.back()->initImageToPano(panorama, i, options, vigra::Diff2D(0, 0));
    m_subset.insert(i);
  }
}

CalculateImageOverlap::~CalculateImageOverlap() = default;

// Limits which images are sampled, not which they are tested against; the rows of images left out
// keep what they held.
void CalculateImageOverlap::setImageSubset(const UIntSet& images) {
  m_subset.clear();
  for (unsigned int i : images)
    if (i < m_count) m_subset.insert(i);
}

void CalculateImageOverlap::computeOverlaps(unsigned int steps) {
  for (unsigned int i : m_subset) {
    const SrcPanoImage& image = m_panorama.imageAt(i);
    vigra::Rect2D area(vigra::Point2D(0, 0), image.getSize());
    if (image.getCropMode() != 0) area &= image.getCropRect();
    const int w = area.width();
    const int h = area.height();
    // With steps = 10 an image 4000 wide and 3000 high is sampled at x = 0, 400 and so on to 3600.
    // Even steps = 0 gives a grid of 2 by 2.
    unsigned int s = std::min({static_cast<unsigned int>(h), static_cast<unsigned int>(w), steps});
    if (s < 2) s = 2;

    std::vector<unsigned int> counts(m_count, 0);
    unsigned int valid = 0;
    for (unsigned int a = 0; a < s; ++a)
      for (unsigned int b = 0; b < s; ++b) {
        const double x = (static_cast<double>(a) / s) * w + area.left();
        const double y = (static_cast<double>(b) / s) * h + area.top();
        if (!insideAtTruncated(image, x, y)) continue;
        // Counted before the mapping, so a sample that has no place in the panorama lowers the
        // shares.
        ++valid;
        double px = 0.0, py = 0.0;
        if (!m_imageToPano[i]->mapImageCoordinate(px, py, x, y)) continue;
        for (unsigned int j = 0; j < m_count; ++j) {
          if (j == i) continue;
          double jx = 0.0, jy = 0.0;
          if (m_panoToImage[j]->mapImageCoordinate(jx, jy, px, py) &&
              insideAtTruncated(m_panorama.imageAt(j), jx, jy))
            ++counts[j];
        }
      }
    m_overlap[i][i] = 1.0;
    if (valid == 0) continue;
    for (unsigned int j = 0; j < m_count; ++j)
      if (j != i) m_overlap[i][j] = static_cast<double>(counts[j]) / valid;
  }
}

double CalculateImageOverlap::overlapBetween(unsigned int i, unsigned int j) const {
  if (i >= m_count || j >= m_count) return 0.0;
  if (i == j) return 1.0;
  // The share depends on the direction: a close-up wholly inside a wide view may give 1.0 one way
  // and 0.05 the other, and the larger counts. So sampling one image of a pair can be enough to
  // find the overlap.
  return std::max(m_overlap[i][j], m_overlap[j][i]);
}

UIntSet CalculateImageOverlap::overlappingImages(unsigned int i) const {
  UIntSet result;
  if (i >= m_count) return result;
  for (unsigned int j = 0; j < m_count; ++j)
    if (j != i && overlapBetween(i, j) > 0.0) result.insert(j);
  return result;
}

}  // namespace ZerivBase
