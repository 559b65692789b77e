/*
 * Fills and reshapes response tables in place, in storage the caller owns. The EMoR fill sets the
 * length itself, while the gamma fill and the resampling take the length they find as the grid to
 * fill.
 */
#include "algorithms/photometric/ResponseCurves.h"

#include "algorithms/photometric/emor.h"

namespace ZerivBase {
namespace Photometric {

void fillEmorResponse(const std::vector<float>& params, LUT& lut) {
  const std::size_t used = std::min(params.size(), emor::basisCount);
  const double* mean = emor::meanCurve();
  lut.resize(emor::sampleCount);
  for (std::size_t j = 0; j < emor::sampleCount; ++j) {
    double v = mean[j];
    for (std::size_t k = 0; k < used; ++k) v += static_cast<double>(params[k]) * emor::basisCurve(k)[j];
    lut[j] = v;
  }
}

void fillGammaResponse(double gamma, LUT& lut) {
  const std::size_t n = lut.size();
  for (std::size_t i = 0; i < n; ++i)
    lut[i] = std::pow(n > 1 ? static_cast<double>(i) / (n - 1) : 0.0, gamma);
}

void resampleLut(const LUT& src, LUT& dst) {
  const std::size_t n = src.size();
  const std::size_t m = dst.size();
  if (n == 0 || m == 0) return;
  for (std::size_t i = 0; i < m; ++i) {
    // The ends of both tables coincide: from 4 entries to 3, x is 0, 1.5 and 3, so the middle
    // entry is half src[1] plus half src[2].
    const double x = m > 1 ? static_cast<double>(i) / (m - 1) * (n - 1) : 0.0;
    const std::size_t k = static_cast<std::size_t>(x);
    const double f = x - k;
    if (f == 0.0)
      dst[i] = src[std::min(k, n - 1)];
    else if (k + 1 >= n)  // the neighbour would lie past the end
      dst[i] = src.back();
    else
      dst[i] = (1 - f) * src[k] + f * src[k + 1];
  }
}

void makeLutMonotonic(LUT& lut) {
  if (lut.size() < 2) return;
  // Read before the loop to serve as the ceiling: 0, 0.5, 0.4, 1.2, 1 becomes 0, 0.5, 0.5, 1, 1.
  const double last = lut.back();
  for (std::size_t i = 1; i < lut.size(); ++i) {
    if (lut[i] > last)
      lut[i] = last;
    else if (lut[i] < lut[i - 1])
      lut[i] = lut[i - 1];
  }
}

}  // namespace Photometric
}  // namespace ZerivBase
