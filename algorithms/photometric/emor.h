// The Empirical Model of Response (EMoR): the mean camera response curve and its principal
// components, sampled at 1024 normalised irradiances j / 1023. Generated at build time.
#pragma once

#include <cstddef>

namespace ZerivBase {
namespace Photometric {
namespace emor {

constexpr std::size_t sampleCount = 1024;
constexpr std::size_t basisCount = 25;
constexpr std::size_t curveCount = basisCount + 1;

// The mean curve, then basis curve k (0 .. 24) at [(k + 1) * sampleCount].
extern const double curves[curveCount * sampleCount];

inline const double* meanCurve() { return curves; }
inline const double* basisCurve(std::size_t k) { return curves + (k + 1) * sampleCount; }

}  // namespace emor
}  // namespace Photometric
}  // namespace ZerivBase
