// Multi-band blending of full-panorama layers, one at a time: each new layer meets what is
// already blended along a nearest-feature seam, and the two are mixed across the seam band by
// band (Laplacian pyramid), so exposure steps fade out instead of showing as an edge. Pixels
// that only one layer covers keep that layer's value exactly.
#pragma once

#include <vigra/stdimage.hxx>
#include <vigra/rgbvalue.hxx>

namespace kjblend {

template <class T>
class LayerBlender {
 public:
  using Image = vigra::BasicImage<vigra::RGBValue<T>>;

  explicit LayerBlender(vigra::Size2D size);

  // rgb and cover have the panorama's size; cover is non-zero where the layer has pixels.
  void feed(const Image& rgb, const vigra::BImage& cover);

  const Image& result() const { return result_; }
  const vigra::BImage& coverage() const { return cover_; }

 private:
  void blendOverlap(const Image& rgb, const vigra::BImage& cover, const vigra::Rect2D& region);

  Image result_;
  vigra::BImage cover_;
};

}  // namespace kjblend
