// What the remap loops do differently per pixel type: which photometric call a sample takes
// (apply for grey, applyRgb for RGB), how the corrected value becomes a destination pixel,
// and the HDR weight (the alpha under HDR output) of a sampled value.
#pragma once

#include <cmath>

#include <vigra/numerictraits.hxx>
#include <vigra/rgbvalue.hxx>

#include "panodata/DoublePoint.h"

namespace vigra_ext {
namespace detail {

// Channel rules. Integer channels: below 0 (and not a number) gives 0, above the type's
// maximum gives the maximum, else halves go up. Real channels are only raised to 0.
template <class C>
struct RemapChannel {
  static constexpr bool integral = vigra::NumericTraits<C>::isIntegral::asBool;

  static double fullScale() {
    return integral ? static_cast<double>(vigra::NumericTraits<C>::max()) : 1.0;
  }

  static C fromCorrected(double v) {
    if constexpr (integral) {
      if (!(v >= 0.0)) return C(0);
      const double maxValue = static_cast<double>(vigra::NumericTraits<C>::max());
      if (v > maxValue) return vigra::NumericTraits<C>::max();
      return static_cast<C>(v + 0.5);
    } else {
      return static_cast<C>(v < 0.0 ? 0.0 : v);
    }
  }

  // m / F x 255 limited to 0..255, halves up; not a number gives 0. Float channels keep
  // single precision here as in the photometric steps, so 0.9f weighs 230 (229.5f rounded up).
  static unsigned char hdrWeight(C m) {
    using Real = typename vigra::NumericTraits<C>::RealPromote;
    const double t = static_cast<double>(static_cast<Real>(m) / static_cast<Real>(fullScale()) *
                                         static_cast<Real>(255));
    if (!(t >= 0.0)) return 0;
    if (t > 255.0) return 255;
    return static_cast<unsigned char>(t + 0.5);
  }
};

}  // namespace detail

template <class Pixel>
struct RemapPixelTraits {
  using Channel = detail::RemapChannel<Pixel>;

  template <class PixelTransform>
  static auto correct(PixelTransform& pt, const Pixel& v, const ZerivBase::DoublePoint& pos) {
    return pt.apply(v, pos);
  }
  template <class Corrected>
  static Pixel toPixel(const Corrected& r) {
    return Channel::fromCorrected(static_cast<double>(r));
  }
  static unsigned char hdrWeight(const Pixel& v) { return Channel::hdrWeight(v); }
};

template <class C, unsigned R, unsigned G, unsigned B>
struct RemapPixelTraits<vigra::RGBValue<C, R, G, B>> {
  using Pixel = vigra::RGBValue<C, R, G, B>;
  using Channel = detail::RemapChannel<C>;

  template <class PixelTransform>
  static auto correct(PixelTransform& pt, const Pixel& v, const ZerivBase::DoublePoint& pos) {
    return pt.applyRgb(v, pos);
  }
  template <class Corrected>
  static Pixel toPixel(const Corrected& r) {
    return Pixel(Channel::fromCorrected(static_cast<double>(r.red())),
                 Channel::fromCorrected(static_cast<double>(r.green())),
                 Channel::fromCorrected(static_cast<double>(r.blue())));
  }
  // The largest channel, compared in the channel type.
  static unsigned char hdrWeight(const Pixel& v) {
    C m = v.red() < v.green() ? v.green() : v.red();
    if (m < v.blue()) m = v.blue();
    return Channel::hdrWeight(m);
  }
};

}  // namespace vigra_ext
