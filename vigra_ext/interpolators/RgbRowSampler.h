// Samples a row of positions from an RGB 8- or 16-bit image, eight positions at a
// time with AVX2, for the remap road's bilinear and cubic kernels. Each position is computed
// as the interpolator's interior path with float sums computes it (FloatSums in
// SumPolicy.h), to the bit: the same double weights rounded to float, the same order of
// products and sums, the same clamp-and-round. Positions whose taps reach the image's last
// column or any border, and unmapped ones, are left to the caller (done 0); so are all of
// them where the processor lacks AVX2 or the vector road is switched off.
#pragma once

#include <cstddef>
#include <type_traits>

#include <vigra/rgbvalue.hxx>

#include "vigra_ext/interpolators/Kernels.h"

namespace vigra_ext {

// An image whose rows lie `stride` bytes apart from `base` on; the whole image must lie
// within 2^31 bytes of `base` (RgbRows::fits). Where `table` is set the rows lie apart
// instead (a disk-backed image's pinned rows): rows [first, first + count) start at
// table[r - first], positions whose taps reach other rows are left to the caller, and base
// and stride are not used.
struct RgbRows {
  const unsigned char* base = nullptr;
  std::ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  const unsigned char* const* table = nullptr;
  int first = 0;
  int count = 0;

  template <class Pixel>
  static bool fits(std::ptrdiff_t stride, int width, int height) {
    const double bytes = double(height) * double(stride > 0 ? stride : 0) + double(width) * sizeof(Pixel);
    return stride >= std::ptrdiff_t(width * sizeof(Pixel)) && bytes < 2147483647.0;
  }
};

template <class Kernel, class C>
constexpr bool hasRgbRowSampler =
    (std::is_same_v<Kernel, interp_bilin> || std::is_same_v<Kernel, interp_cubic>) &&
    (std::is_same_v<C, unsigned char> || std::is_same_v<C, unsigned short>);

// Whether the vector road runs: the processor has AVX2 and it is not switched off (tests
// compare both roads).
bool rgbRowSamplerActive();
void setRgbRowSamplerEnabled(bool enabled);

// For i < n where mapped[i]: samples at (sx[i], sy[i]) into out[i] and sets done[i] to 1, or
// sets done[i] to 0 and leaves out[i] alone. Unmapped positions get done 0.
template <class Kernel, class C>
void sampleRgbRow(const RgbRows& rows, const double* sx, const double* sy,
                  const unsigned char* mapped, std::size_t n, vigra::RGBValue<C>* out,
                  unsigned char* done);

}  // namespace vigra_ext
