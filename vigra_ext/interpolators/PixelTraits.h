// What the interpolators need to know of a pixel type: the type the weighted sums are
// kept in, the real-to-pixel rule, and the value that stands for "full brightness".
// All of it comes from vigra's NumericTraits, so RGB pixels follow their channel type.
#pragma once

#include <vigra/numerictraits.hxx>
#include <vigra/rgbvalue.hxx>

namespace vigra_ext {

template <class T>
struct InterpolationTraits {
  // double for every integer type and for double, float for float, per channel for RGB.
  using RealType = typename vigra::NumericTraits<T>::RealPromote;

  // Clamp to the type's range, then nearest with halves away from zero; real types as computed.
  static T fromReal(RealType const& v) { return vigra::NumericTraits<T>::fromRealPromote(v); }

  // The largest value of an integer type, 1 for the real types.
  static double fullScale() {
    if constexpr (vigra::NumericTraits<T>::isIntegral::asBool)
      return static_cast<double>(vigra::NumericTraits<T>::max());
    else
      return 1.0;
  }
};

template <class C, unsigned R, unsigned G, unsigned B>
struct InterpolationTraits<vigra::RGBValue<C, R, G, B>> {
  using PixelType = vigra::RGBValue<C, R, G, B>;
  using RealType = typename vigra::NumericTraits<PixelType>::RealPromote;
  static PixelType fromReal(RealType const& v) {
    return vigra::NumericTraits<PixelType>::fromRealPromote(v);
  }
  static double fullScale() { return InterpolationTraits<C>::fullScale(); }
};

}  // namespace vigra_ext
