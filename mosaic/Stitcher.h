// The base of all stitchers: the document, the progress display, the image set of the current
// stitch and the output region of each of its images.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <vigra/diff2d.hxx>

#include "mosaic/ImageCoverage.h"
#include "mosaic/MosaicImageTypes.h"
#include "mosaic/SingleImageRemapper.h"
#include "panodata/PanoramaData.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/ProgressDisplayMulti.h"

namespace ZerivBase {
namespace Mosaic {

template <class ImageType, class AlphaType>
class Stitcher {
 public:
  using Remapper = SingleImageRemapper<ImageType, AlphaType>;

  // Neither the document nor the display is owned; both must outlive the stitcher.
  Stitcher(const PanoramaData& pano, AppBase::MultiProgressDisplay& progress) : m_pano(pano), m_progress(progress) {}
  virtual ~Stitcher() = default;
  Stitcher(const Stitcher&) = delete;
  Stitcher& operator=(const Stitcher&) = delete;

  // Takes the image set and computes the output regions; the base neither writes nor remaps.
  // Throws std::runtime_error "no images to stitch" for an empty set.
  virtual void stitch(const PanoramaOptions& options, const std::set<unsigned>& images, const std::string& basename,
                      Remapper& remapper) {
    (void)basename;
    (void)remapper;
    prepareStitch(options, images);
  }

  // The images of the set whose region is not empty.
  virtual std::set<unsigned> collectUsedImages() {
    std::set<unsigned> used;
    std::size_t i = 0;
    for (auto it = m_images.begin(); it != m_images.end() && i < m_rois.size(); ++it, ++i)
      if (!m_rois[i].isEmpty()) used.insert(*it);
    return used;
  }

  // Replaces the region list: one region per image of the set, in ascending image number.
  virtual void computeOutputRois(const PanoramaOptions& options, const std::set<unsigned>& images) {
    m_rois = estimateOutputRois(m_pano, options, images);
  }

 protected:
  // What every stitch starts with: the set (unless it is the stored one), then the regions.
  void prepareStitch(const PanoramaOptions& options, const std::set<unsigned>& images) {
    if (images.empty()) throw std::runtime_error("no images to stitch");
    if (&images != &m_images) m_images = images;
    computeOutputRois(options, images);
  }

  const PanoramaData& m_pano;
  AppBase::MultiProgressDisplay& m_progress;
  std::set<unsigned> m_images;
  std::vector<vigra::Rect2D> m_rois;
};

#define ZERIV_MOSAIC_STITCHER_EXTERN_(Image, Alpha) extern template class Stitcher<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_STITCHER_EXTERN_)
#undef ZERIV_MOSAIC_STITCHER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
