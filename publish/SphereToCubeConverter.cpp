#include "publish/SphereToCubeConverter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "shell/ProgressWapper.h"
#include "publish/RgbBuffer.h"
#include "publish/RgbSamplers.h"

namespace {
constexpr double kPi = M_PI;

// The width spans the full circle; a height a row or two off (older files) is the same
// pixel scale centred on the horizon, with the rows beyond the poles missing or extra.
double pixelsPerRadianOf(int width, int height) {
  return width == 2 * height ? static_cast<unsigned int>(height) / kPi : static_cast<double>(width) / (2 * kPi);
}
double rowShiftOf(int width, int height) { return width == 2 * height ? 0.0 : (height - width / 2.0) / 2; }
}  // namespace

SphereToCubeConverter::SphereToCubeConverter(unsigned int size)
    : faceSize(size), stripWidth(static_cast<int>(6 * size)) {}

int SphereToCubeConverter::defaultFaceSize(int height) {
  return static_cast<int>(static_cast<unsigned int>(height) * 2 / kPi + 0.5);
}

int SphereToCubeConverter::sourceRowsNeeded(int face, int width, int height) {
  // The sides reach no further from the horizon than 45 degrees, the top cap no further from
  // its pole than its corners, atan(sqrt 2).
  const double colatitude = face >= 1 && face <= 4 ? 3 * kPi / 4 : face == 5 ? std::atan(std::sqrt(2.0)) : kPi;
  const double row = pixelsPerRadianOf(width, height) * colatitude + rowShiftOf(width, height);
  // The cubic filter's taps reach two rows below the one a pixel falls in; one more for rounding.
  return static_cast<int>(std::clamp(std::floor(row) + 4, 0.0, static_cast<double>(height)));
}

double SphereToCubeConverter::floorMod(double a, double b) {
  if (b == 0) return a;
  double k = std::trunc(a / b);
  if (a < 0) k -= 1;
  return a - b * k;
}

std::pair<double, double> SphereToCubeConverter::sideFaceDirection(double d, double u, double v) {
  const double longitude = std::atan2(u, d);
  return {longitude, std::atan(v * std::cos(longitude) / d)};
}

std::pair<double, double> SphereToCubeConverter::capFaceDirection(double d, double u, double v) {
  return {std::atan2(u, v), kPi / 2 - std::atan(std::sqrt(u * u + v * v) / d)};
}

std::pair<double, double> SphereToCubeConverter::facePixelToSphere(int x2, int y2) const {
  const int n = static_cast<int>(faceSize);
  const int q = x2 / (2 * n);
  const double u = (x2 % (2 * n)) - n;
  const double v = (y2 % (2 * n)) - n;
  double longitude, colatitude;
  if (q < 4) {
    auto [lon, c] = sideFaceDirection(n, u, v);
    longitude = lon + q * kPi / 2;
    colatitude = c + kPi / 2;
  } else if (q == 4) {
    auto [lon, c] = capFaceDirection(n, u, v);
    longitude = lon;
    colatitude = kPi / 2 - c;
  } else {
    auto [lon, c] = capFaceDirection(n, u, n - (y2 % (2 * n)));
    longitude = lon;
    colatitude = c + kPi / 2;
  }
  return {floorMod(-longitude, 2 * kPi), colatitude};
}

double SphereToCubeConverter::sourceRow(double colatitude) const {
  return std::clamp(pixelsPerRadian * colatitude + rowShift, 0.0, static_cast<double>(srcHeight));
}

double SphereToCubeConverter::sourceColumn(double longitude) const {
  return pixelsPerRadian * (2 * kPi - floorMod(-longitude, 2 * kPi)) - 1;
}

int SphereToCubeConverter::convert(const unsigned char* pixels, int width, int height,
                                   unsigned char** out, ProgressWapper* progress, int from, int to,
                                   int face) {
  *out = nullptr;
  if (face < 0 || face > 6 || !pixels || width <= 0 || height <= 0) return -1;
  srcHeight = height;
  srcWidth = width;
  if (faceSize == 0) {
    faceSize = static_cast<unsigned int>(defaultFaceSize(height));
    stripWidth = static_cast<int>(6 * faceSize);
  }
  pixelsPerRadian = pixelsPerRadianOf(width, height);
  rowShift = rowShiftOf(width, height);
  const long long n = faceSize;
  // The strip's width must fit the int arithmetic of the pixel loop.
  if (n <= 0 || 6 * n > 0x3fffffff) return -1;
  const long long outWidth = face == 0 ? 6 * n : n;
  unsigned char* buffer = mallocRgbBuffer(outWidth, n);
  if (!buffer) return -1;
  if (progress && !progress->Update(from)) {
    std::free(buffer);
    return -1;
  }
  const int firstColumn = face == 0 ? 0 : static_cast<int>(n * (face - 1));
  const int columns = static_cast<int>(outWidth);
  const double d = static_cast<double>(n);
  const int period = 2 * static_cast<int>(n);
  // Side faces: the longitude, and with it the source column and its filter taps, belong to
  // the output column; only the elevation's arctangent is left for each pixel.
  std::vector<double> cosOfLongitude(static_cast<std::size_t>(columns));
  std::vector<BicubicTaps> sideTaps(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const int x2 = 2 * (firstColumn + c) + 1;
    const int q = x2 / period;
    if (q >= 4) continue;
    const double local = std::atan2(static_cast<double>(x2 % period - n), d);
    cosOfLongitude[c] = std::cos(local);
    sideTaps[c] = bicubicTaps(sourceColumn(local + q * kPi / 2), width);
  }
  std::vector<double> capLongitudes(static_cast<std::size_t>(n)),
      capColatitudes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    unsigned char* row = buffer + static_cast<std::size_t>(i) * columns * 3;
    const int y2 = 2 * i + 1;
    const double v = (y2 % period) - n;
    for (int faceStart = 0; faceStart < columns; faceStart += static_cast<int>(n)) {
      const int q = (firstColumn + faceStart) / static_cast<int>(n);
      unsigned char* out = row + static_cast<std::size_t>(faceStart) * 3;
      if (q < 4) {
        for (int c = faceStart; c < faceStart + n; ++c, out += 3) {
          const double colatitude = std::atan(v * cosOfLongitude[c] / d) + kPi / 2;
          filterBicubicRGB(width, pixels, sideTaps[c],
                           bicubicTaps(sourceRow(colatitude), height), out);
        }
        continue;
      }
      // The caps are mirror images left to right: the half with u >= 0 is computed, the other
      // half takes the same colatitude and the opposite longitude.
      const double capV = q == 4 ? v : static_cast<double>(n - (y2 % period));
      for (int k = static_cast<int>(n) / 2; k < n; ++k) {
        const double u = 2 * k + 1 - n;
        auto [lon, c] = capFaceDirection(d, u, capV);
        capLongitudes[k] = lon;
        capColatitudes[k] = q == 4 ? kPi / 2 - c : c + kPi / 2;
      }
      for (int k = 0; k < n; ++k, out += 3) {
        const int m = 2 * k + 1 - n >= 0 ? k : static_cast<int>(n) - 1 - k;
        const double longitude = m == k ? capLongitudes[m] : -capLongitudes[m];
        sampleBicubicRGB(width, height, pixels, sourceColumn(longitude),
                         sourceRow(capColatitudes[m]), out);
      }
    }
    if (progress) {
      const unsigned long long pct = static_cast<unsigned long long>(i) * 100u / static_cast<unsigned long long>(n);
      if (!progress->Update(from + ((to - from) * static_cast<int>(pct)) / 100)) {
        std::free(buffer);
        return -1;
      }
    }
  }
  if (progress) progress->Update(100);
  *out = buffer;
  return 1;
}
