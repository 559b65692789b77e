// How an interpolator weighs and sums its taps. ExactSums is the interpolators' contract:
// double weights, sums in vigra's real promote type, converted by InterpolationTraits.
// FloatSums serves the remap road for 8- and 16-bit channels: float weights and sums (a
// fourth, unused lane keeps RGB sums in one vector register), converted by the same
// clamp-and-round rule; it stays within one level of ExactSums. Other pixel types get
// ExactSums from RemapSums.
#pragma once

#include <limits>
#include <type_traits>

#include <vigra/numerictraits.hxx>
#include <vigra/rgbvalue.hxx>

#include "vigra_ext/interpolators/PixelTraits.h"

namespace vigra_ext {

template <class Pixel>
struct ExactSums {
  using Weight = double;
  using Sum = typename InterpolationTraits<Pixel>::RealType;

  static Sum zero() { return vigra::NumericTraits<Sum>::zero(); }
  static void add(Sum& s, Weight w, const Pixel& p) { s += w * p; }
  static void addSum(Sum& s, Weight w, const Sum& p) { s += w * p; }
  static void divide(Sum& s, Weight w) { s /= w; }
  static Pixel toPixel(const Sum& s) { return InterpolationTraits<Pixel>::fromReal(s); }
};

namespace detail {

// Clamp to the channel's range, then nearest with halves away from zero (vigra's rule).
template <class C>
inline C channelFromFloat(float v) {
  constexpr float lo = static_cast<float>(std::numeric_limits<C>::min());
  constexpr float hi = static_cast<float>(std::numeric_limits<C>::max());
  if (v <= lo) return std::numeric_limits<C>::min();
  if (v >= hi) return std::numeric_limits<C>::max();
  if constexpr (std::is_signed<C>::value)
    if (v < 0.0f) return static_cast<C>(v - 0.5f);
  return static_cast<C>(v + 0.5f);
}

template <class C>
struct FloatSumsOf {
  using Weight = float;
  using Sum = float;
  static Sum zero() { return 0.0f; }
  static void add(Sum& s, Weight w, C p) { s += w * static_cast<float>(p); }
  static void addSum(Sum& s, Weight w, Sum p) { s += w * p; }
  static void divide(Sum& s, Weight w) { s /= w; }
  static C toPixel(Sum s) { return channelFromFloat<C>(s); }
};

// Four float lanes (red, green, blue, unused) in one vector register; built from scalars so
// that no partial stores go through memory.
typedef float FloatRgbSum __attribute__((vector_size(16)));
typedef int FloatRgbInt __attribute__((vector_size(16)));

template <class C, unsigned R, unsigned G, unsigned B>
struct FloatSumsOf<vigra::RGBValue<C, R, G, B>> {
  using Pixel = vigra::RGBValue<C, R, G, B>;
  using Weight = float;
  using Sum = FloatRgbSum;
  static Sum zero() { return Sum{0.0f, 0.0f, 0.0f, 0.0f}; }
  static void add(Sum& s, Weight w, const Pixel& p) {
    // One vector conversion of the three channels instead of three scalar ones.
    const FloatRgbInt q{static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]), 0};
    s += w * __builtin_convertvector(q, Sum);
  }
  static void addSum(Sum& s, Weight w, const Sum& p) { s += w * p; }
  static void divide(Sum& s, Weight w) { s /= w; }
  static Pixel toPixel(const Sum& s) {
    if constexpr (std::is_unsigned<C>::value) {
      // channelFromFloat's rule on all lanes at once: limited to the range (not a number
      // gives 0), then halves up by truncation, which is exact on the limited values.
      constexpr float hi = static_cast<float>(std::numeric_limits<C>::max());
      const Sum zero{0.0f, 0.0f, 0.0f, 0.0f};
      const Sum top{hi, hi, hi, hi};
      Sum v = s > zero ? s : zero;
      v = v < top ? v : top;
      const FloatRgbInt r = __builtin_convertvector(v + 0.5f, FloatRgbInt);
      return Pixel(static_cast<C>(r[0]), static_cast<C>(r[1]), static_cast<C>(r[2]));
    } else {
      return Pixel(channelFromFloat<C>(s[0]), channelFromFloat<C>(s[1]), channelFromFloat<C>(s[2]));
    }
  }
};

template <class C>
constexpr bool floatSummable =
    std::is_integral<C>::value && sizeof(C) <= 2;

template <class P>
struct ChannelOf {
  using type = P;
};
template <class C, unsigned R, unsigned G, unsigned B>
struct ChannelOf<vigra::RGBValue<C, R, G, B>> {
  using type = C;
};

}  // namespace detail

template <class Pixel>
using FloatSums = detail::FloatSumsOf<Pixel>;

// The sums the remap road samples with: float for 8- and 16-bit channels, else exact.
template <class Pixel>
using RemapSums =
    std::conditional_t<detail::floatSummable<typename detail::ChannelOf<Pixel>::type>,
                       FloatSums<Pixel>, ExactSums<Pixel>>;

}  // namespace vigra_ext
