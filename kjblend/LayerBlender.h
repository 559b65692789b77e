// Multi-band blending of layers into one panorama, one layer at a time: each new layer meets
// what is already blended along a nearest-feature seam, and the two are mixed across the seam
// band by band (Laplacian pyramid), so exposure steps fade out instead of showing as an edge.
// Pixels that only one layer covers keep that layer's value exactly. Only the overlap's
// bounding box is blended; its working images are kept from one layer to the next.
#pragma once

#include "kjblend/CroppedLayer.h"
#include "kjblend/Pyramid.h"

#include <vigra/stdimage.hxx>
#include <vigra/rgbvalue.hxx>

namespace kjblend {

template <class T>
class LayerBlender {
 public:
  using Image = vigra::BasicImage<vigra::RGBValue<T>>;

  explicit LayerBlender(vigra::Size2D size);

  // The layer's box must lie inside the panorama.
  void feed(const CroppedLayer<T>& layer);

  const Image& result() const { return result_; }
  const vigra::BImage& coverage() const { return cover_; }

 private:
  void blendOverlap(const CroppedLayer<T>& layer, const vigra::Rect2D& region);

  Image result_;
  vigra::BImage cover_;
  // Working images of the overlap blends.
  vigra::BImage oldCover_, newCover_;
  FloatPyramid old_, new_, weight_;
  FilterScratch scratch_;
};

}  // namespace kjblend
