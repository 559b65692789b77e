#include "publish/RgbSamplers.h"

#include <algorithm>
#include <cstddef>

namespace {

// One 4 x 4 separable pass: each row to a byte first, then the column of row bytes. The three
// channels go together, so each tap's pixel is found once.
void filter4x4(const unsigned char* pixels, std::size_t rowBytes,
               const std::array<int, 4>& columns, const std::array<int, 4>& rows,
               const Weights4& wx, const Weights4& wy, unsigned char* rgb) {
  std::array<std::array<unsigned char, 4>, 3> rowValues;  // per channel, per row
  for (int r = 0; r < 4; ++r) {
    const unsigned char* row = pixels + static_cast<std::size_t>(rows[r]) * rowBytes;
    std::array<const unsigned char*, 4> tap;
    for (int c = 0; c < 4; ++c) tap[c] = row + static_cast<std::size_t>(columns[c]) * 3;
    for (int ch = 0; ch < 3; ++ch)
      rowValues[ch][r] = weightedByte({tap[0][ch], tap[1][ch], tap[2][ch], tap[3][ch]}, wx);
  }
  for (int ch = 0; ch < 3; ++ch) rgb[ch] = weightedByte(rowValues[ch], wy);
}

}  // namespace

Weights4 cubicWeightsMinusOne(double f) {
  const double f2 = f * f;
  const double f3 = f2 * f;
  return {-f3 + 2 * f2 - f, f3 - 2 * f2 + 1, -f3 + f2 + f, f3 - f2};
}

Weights4 spline16Weights(double f) {
  return {((-f / 3.0 + 0.8) * f - 7.0 / 15.0) * f, ((f - 1.8) * f - 0.2) * f + 1.0,
          ((1.2 - f) * f + 0.8) * f, ((f / 3.0 - 0.2) * f - 2.0 / 15.0) * f};
}

BicubicTaps bicubicTaps(double x, int size) {
  const int xi = static_cast<int>(x);
  BicubicTaps taps;
  for (int k = 0; k < 4; ++k) taps.index[k] = std::clamp(xi - 1 + k, 0, size - 1);
  // The fraction is taken against the clamped centre tap, as the sampler always did.
  taps.weights = cubicWeightsMinusOne(x - taps.index[1]);
  return taps;
}

void filterBicubicRGB(int width, const unsigned char* pixels, const BicubicTaps& columns,
                      const BicubicTaps& rows, unsigned char* rgb) {
  filter4x4(pixels, static_cast<std::size_t>(width) * 3, columns.index, rows.index,
            columns.weights, rows.weights, rgb);
}

void sampleBicubicRGB(int width, int height, const unsigned char* pixels, double x, double y,
                      unsigned char* rgb) {
  filterBicubicRGB(width, pixels, bicubicTaps(x, width), bicubicTaps(y, height), rgb);
}

void sampleSpline16RGB(int stripWidth, int /*faceSize*/, const unsigned char* pixels,
                       const std::array<int, 4>& columns, const std::array<int, 4>& rows,
                       unsigned char* rgb) {
  static const Weights4 w = spline16Weights(0.75);
  filter4x4(pixels, static_cast<std::size_t>(stripWidth) * 3, columns, rows, w, w, rgb);
}
