// The byte samplers of the sphere/cube conversions: 4 x 4 separable filters over RGB 8-bit
// buffers (interleaved, rows without gaps), rounding to a byte after each pass.
#pragma once

#include <array>

using Weights4 = std::array<double, 4>;

// Four bytes and four weights to one byte: the weighted sum plus 0.5, truncated, then clamped
// to 0..255. Inline: the filters call it fifteen times a pixel.
inline unsigned char weightedByte(const std::array<unsigned char, 4>& p, const Weights4& w) {
  const double s = p[0] * w[0] + p[1] * w[1] + p[2] * w[2] + p[3] * w[3] + 0.5;
  if (s <= 0.0) return 0;  // truncation toward zero of (-1, 0) gives 0 as well
  if (s >= 255.0) return 255;
  return static_cast<unsigned char>(static_cast<int>(s));
}

// Cubic convolution with a = -1 for the fraction f; taps at offsets -1, 0, +1, +2.
Weights4 cubicWeightsMinusOne(double f);

// The spline16 kernel for the fraction f; taps at offsets -1, 0, +1, +2.
Weights4 spline16Weights(double f);

// The four clamped taps of one axis around the real position x and their bicubic weights,
// for callers that reuse one axis over many samples.
struct BicubicTaps {
  std::array<int, 4> index;
  Weights4 weights;
};
BicubicTaps bicubicTaps(double x, int size);

// The source filtered over the given column and row taps. Writes R, G, B to rgb.
void filterBicubicRGB(int width, const unsigned char* pixels, const BicubicTaps& columns,
                      const BicubicTaps& rows, unsigned char* rgb);

// The source at the real position (x, y), bicubic, the border clamped (never wrapped). Writes
// R, G, B to rgb.
void sampleBicubicRGB(int width, int height, const unsigned char* pixels, double x, double y,
                      unsigned char* rgb);

// The strip filtered over the four given columns and rows with the spline16 weights of the
// fixed fraction 0.75. faceSize is not used; it is part of the call for symmetry with the
// strip's geometry.
void sampleSpline16RGB(int stripWidth, int faceSize, const unsigned char* pixels,
                       const std::array<int, 4>& columns, const std::array<int, 4>& rows,
                       unsigned char* rgb);
