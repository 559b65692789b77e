// A view that presents an image and its 8-bit mask as one image of (n + 1)-band pixels, the
// mask last and scaled to the image's component type (AlphaScaleTraits), addressed with
// vigra::Diff2D positions: the import stores file samples through it. It owns nothing:
// image and mask must outlive it. It keeps copies of both iterators on the row last used, so
// a disk-backed image is fetched once per row rather than once per sample.
#pragma once

#include <stdexcept>

#include <vigra/diff2d.hxx>
#include <vigra/tinyvector.hxx>

#include "vigra_ext/impex/SampleConversion.h"

namespace vigra_ext {

template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor>
class ImageAlphaAccessor {
  using Bands = PixelBands<typename ImageAccessor::value_type>;

 public:
  using component_type = typename Bands::component_type;
  static constexpr int imageBands = Bands::count;
  static constexpr int bands = imageBands + 1;
  using value_type = vigra::TinyVector<component_type, bands>;

  // One band of the view, for vigra's per-band passes (value-range search).
  class ElementAccessor {
   public:
    using value_type = component_type;
    ElementAccessor(int band, const ImageAlphaAccessor& view) : band_(band), view_(view) {}
    template <class Position>
    value_type operator()(const Position& p) const { return view_.getComponent(p, band_); }

   private:
    int band_;
    ImageAlphaAccessor view_;
  };

  ImageAlphaAccessor(ImageIterator imageUpperLeft, ImageAccessor imageAccessor,
                     MaskIterator maskUpperLeft, MaskAccessor maskAccessor)
      : imageAcc_(imageAccessor), maskAcc_(maskAccessor), image_(imageUpperLeft), mask_(maskUpperLeft) {}

  template <class Position>
  unsigned size(const Position&) const { return bands; }

  // Band i at the position (a vigra::Diff2D, or an iterator whose value is one).
  template <class Position>
  component_type getComponent(const Position& p, int i) const {
    const vigra::Diff2D d = onRow(*p);
    if (i >= 0 && i < imageBands) return Bands::get(imageAcc_(image_, d), i);
    if (i == imageBands) return AlphaScaleTraits<component_type>::toSample(maskAcc_(mask_, d));
    throw std::runtime_error("too many components in input value");
  }

  template <class Position>
  value_type operator()(const Position& p) const {
    value_type v;
    for (int i = 0; i < bands; ++i) v[i] = getComponent(p, i);
    return v;
  }

  // Stores one file sample of type S: a colour band converted with saturation, the last
  // band converted back to the 8-bit mask.
  template <class S, class Position>
  void setComponent(S v, const Position& p, int i) const {
    const vigra::Diff2D d = onRow(*p);
    if (i >= 0 && i < imageBands) {
      auto pixel = imageAcc_(image_, d);
      Bands::set(pixel, i, convertSample<component_type>(v));
      imageAcc_.set(pixel, image_, d);
    } else if (i == imageBands) {
      maskAcc_.set(alphaFromSample(v), mask_, d);
    } else {
      throw std::runtime_error("too many components in input value");
    }
  }

 private:
  // Moves both iterators to the row of the position; the offset left is within that row.
  vigra::Diff2D onRow(const vigra::Diff2D& p) const {
    if (p.y != row_) {
      image_.y += p.y - row_;
      mask_.y += p.y - row_;
      row_ = p.y;
    }
    return vigra::Diff2D(p.x, 0);
  }

  ImageAccessor imageAcc_;
  MaskAccessor maskAcc_;
  mutable ImageIterator image_;
  mutable MaskIterator mask_;
  mutable int row_ = 0;
};

template <class ImageIterator, class ImageAccessor, class MaskIterator, class MaskAccessor>
ImageAlphaAccessor<ImageIterator, ImageAccessor, MaskIterator, MaskAccessor> makeImageAlphaAccessor(
    ImageIterator imageUpperLeft, ImageAccessor imageAccessor, MaskIterator maskUpperLeft,
    MaskAccessor maskAccessor) {
  return {imageUpperLeft, imageAccessor, maskUpperLeft, maskAccessor};
}

}  // namespace vigra_ext
