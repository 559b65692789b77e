// Merges the samples of differently exposed images at one panorama pixel: a mean weighted
// towards mid-range mask values, or the darkest sample where every sample is saturated.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <vigra/rgbvalue.hxx>

#include "vigra_ext/impex/SampleConversion.h"

namespace ZerivBase {
namespace Mosaic {

// The value type an image's pixels are merged in: float (or RGB of float) for float images,
// double (or RGB of double) for all others.
template <class Pixel>
struct HdrMergeValue {
  using type = std::conditional_t<std::is_same_v<Pixel, float>, float, double>;
};
template <class T>
struct HdrMergeValue<vigra::RGBValue<T>> {
  using type = vigra::RGBValue<std::conditional_t<std::is_same_v<T, float>, float, double>>;
};

template <class V>
class HdrMergeAccumulator {
  using Bands = vigra_ext::PixelBands<V>;
  using Component = typename Bands::component_type;

 public:
  using value_type = V;

  HdrMergeAccumulator() : brightest(zero()), darkest(zero()) { reset(); }

  void reset() {
    weightedSum = zero();
    weightSum = 0.0;
    brightestLevel = std::numeric_limits<double>::lowest();
    darkestLevel = std::numeric_limits<double>::max();
    highMark = 0.0;
    lowMark = 1.0;
  }

  // One sample with its mask value (1..255; 255 marks a saturated sample, which gets no
  // weight in the mean).
  template <class Sample>
  void accumulate(const Sample& sample, unsigned char mask) {
    const double nm = mask / 255.0;
    const double w = 0.5 - std::fabs(nm - 0.5);
    double level = std::numeric_limits<double>::lowest();
    V v;
    for (int b = 0; b < Bands::count; ++b) {
      const double s = double(vigra_ext::PixelBands<Sample>::get(sample, b));
      Bands::set(v, b, Component(s));
      Bands::set(weightedSum, b, Component(Bands::get(weightedSum, b) + Component(w * s)));
      level = std::max(level, s);
    }
    weightSum += w;
    // The marks span the mask values seen: both at 1 means every sample was saturated.
    lowMark = std::min(lowMark, nm);
    highMark = std::max(highMark, nm);
    if (level > brightestLevel) {
      brightestLevel = level;
      brightest = v;
    }
    if (level < darkestLevel) {
      darkestLevel = level;
      darkest = v;
    }
  }

  V result() const {
    if (lowMark > 0.9999999 && highMark > 0.9999999) return darkest;
    if (lowMark < 1e-7 && highMark < 1e-7) return brightest;
    if (weightSum <= 0) return weightedSum;
    V mean;
    for (int b = 0; b < Bands::count; ++b)
      Bands::set(mean, b, Component(Bands::get(weightedSum, b) / Component(weightSum)));
    return mean;
  }

  V weightedSum;
  double weightSum;
  V brightest;
  double brightestLevel;
  V darkest;
  double darkestLevel;
  double highMark;
  double lowMark;

 private:
  static V zero() {
    V v;
    for (int b = 0; b < Bands::count; ++b) Bands::set(v, b, Component(0));
    return v;
  }
};

}  // namespace Mosaic
}  // namespace ZerivBase
