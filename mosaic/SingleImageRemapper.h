// The per-image loader and remapper that every stitcher is handed: it creates a remapped image
// for one source image of the document and takes it back when the stitcher is done with it.
#pragma once

#include <vigra/diff2d.hxx>

#include "mosaic/RemappedPanoImage.h"
#include "panodata/PanoramaData.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/ProgressDisplayMulti.h"

namespace ZerivBase {
namespace Mosaic {

template <class ImageType, class AlphaType>
class SingleImageRemapper {
 public:
  using Remapped = RemappedPanoImage<ImageType, AlphaType>;

  // A new remapped image of image imageNumber over outputRegion; it belongs to the caller until
  // it is given to releaseRemapped. Only replaces the message of the innermost progress task.
  virtual Remapped* loadAndRemap(const PanoramaData& pano, const PanoramaOptions& options, unsigned imageNumber,
                                 vigra::Rect2D outputRegion, AppBase::MultiProgressDisplay& progress) = 0;
  virtual ~SingleImageRemapper() = default;
  // A hint that image imageNumber comes later in this run: a remapper may start reading its
  // file now, so that decoding overlaps the remap of the images before it.
  virtual void prefetch(const PanoramaData& /*pano*/, unsigned /*imageNumber*/) {}
  // Frees a remapped image of this type; null is ignored.
  virtual void releaseRemapped(Remapped* remapped) = 0;
};

}  // namespace Mosaic
}  // namespace ZerivBase
