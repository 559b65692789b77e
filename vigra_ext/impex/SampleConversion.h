// Conversions between file samples, image components and the 8-bit alpha band. Integer
// conversions saturate instead of wrapping; real values round half away from zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <vigra/numerictraits.hxx>
#include <vigra/rgbvalue.hxx>
#include <vigra/sized_int.hxx>

namespace vigra_ext {

// A sample or value converted to the component type Dest: to a floating type the numeric
// value; to an integer type rounded (from a real value) and clamped to Dest's range. NaN
// gives 0.
template <class Dest, class Src>
Dest convertSample(Src v) {
  static_assert(std::is_arithmetic_v<Dest> && std::is_arithmetic_v<Src>);
  if constexpr (std::is_floating_point_v<Dest>) {
    return static_cast<Dest>(v);
  } else if constexpr (std::is_floating_point_v<Src>) {
    const double d = static_cast<double>(v);
    if (std::isnan(d)) return Dest(0);
    constexpr double lo = static_cast<double>(std::numeric_limits<Dest>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Dest>::max());
    if (d <= lo) return std::numeric_limits<Dest>::min();
    if (d >= hi) return std::numeric_limits<Dest>::max();
    return static_cast<Dest>(d < 0 ? d - 0.5 : d + 0.5);
  } else {
    static_assert((sizeof(Src) < 8 || std::is_signed_v<Src>) && sizeof(Dest) <= 4,
                  "wider integers would need another compare");
    const std::int64_t x = static_cast<std::int64_t>(v);
    constexpr std::int64_t lo = std::numeric_limits<Dest>::min();
    constexpr std::int64_t hi = std::numeric_limits<Dest>::max();
    return static_cast<Dest>(x < lo ? lo : (x > hi ? hi : x));
  }
}

// How the 8-bit mask is scaled into the alpha band of a file of component type T: integer
// types shift left by a fixed count (so a full mask stays below the type's maximum), real
// types divide by 255. Readers shift back or multiply by 255.
template <class T>
struct AlphaScaleTraits;

template <class T, int Shift>
struct IntegerAlphaScale {
  static constexpr int shift = Shift;
  static T toSample(vigra::UInt8 m) { return static_cast<T>(static_cast<std::uint32_t>(m) << Shift); }
};

template <> struct AlphaScaleTraits<vigra::UInt8> : IntegerAlphaScale<vigra::UInt8, 0> {};
template <> struct AlphaScaleTraits<vigra::Int16> : IntegerAlphaScale<vigra::Int16, 7> {};
template <> struct AlphaScaleTraits<vigra::UInt16> : IntegerAlphaScale<vigra::UInt16, 8> {};
template <> struct AlphaScaleTraits<vigra::Int32> : IntegerAlphaScale<vigra::Int32, 23> {};
template <> struct AlphaScaleTraits<vigra::UInt32> : IntegerAlphaScale<vigra::UInt32, 24> {};

template <class T>
struct RealAlphaScale {
  static T toSample(vigra::UInt8 m) { return static_cast<T>(m) / static_cast<T>(255); }
};
template <> struct AlphaScaleTraits<float> : RealAlphaScale<float> {};
template <> struct AlphaScaleTraits<double> : RealAlphaScale<double> {};

// The 8-bit alpha of one file sample of type S (the reader's side of the scaling above).
template <class S>
vigra::UInt8 alphaFromSample(S v) {
  if constexpr (std::is_floating_point_v<S>) {
    return convertSample<vigra::UInt8>(static_cast<double>(v) * 255.0);
  } else {
    if (v <= 0) return 0;  // negative alpha of a signed file: no coverage
    return convertSample<vigra::UInt8>(static_cast<std::int64_t>(v) >> AlphaScaleTraits<S>::shift);
  }
}

// Bands of one pixel: grey values are one band, RGB values three; the component type is
// what the files and the alpha band are written in.
template <class V, bool Scalar = std::is_arithmetic_v<V>>
struct PixelBands {
  using component_type = V;
  static constexpr int count = 1;
  static component_type get(const V& v, int) { return v; }
  static void set(V& v, int, component_type c) { v = c; }
};

template <class V>
struct PixelBands<V, false> {
  using component_type = typename V::value_type;
  static constexpr int count = V::static_size;
  static component_type get(const V& v, int i) { return v[i]; }
  static void set(V& v, int i, component_type c) { v[i] = c; }
};

}  // namespace vigra_ext
