/*
 * Walks the output panorama pixel by pixel, finds the spot on the cube strip that each direction
 * hits, and filters or copies the colour there. convert checks the sizes, sets the geometry, then
 * tabulates one RowTerms per row and one ColumnTerms per column, which sample combines. Both
 * tables use halfFace, so setGeometry has to run before them. sample overwrites the tap arrays
 * held in the object, so one converter cannot serve two threads at once.
 */
#include "publish/CubeStripConverter.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "shell/ProgressWapper.h"
#include "publish/RgbBuffer.h"
#include "publish/RgbSamplers.h"

namespace {
constexpr double kPi = M_PI;
// Twice this is 2147483646, so a width of 2 * height still fits an int.
constexpr int kMaxHeight = 0x3fffffff;
}

CubeStripConverter::CubeStripConverter() = default;

// A height whose width does not fit an int keeps width 0; convert refuses that height anyway.
CubeStripConverter::CubeStripConverter(int h)
    : outWidth(h > 0 && h <= kMaxHeight ? 2 * h : 0), outHeight(h) {}

// Gives the equator the pixel density of a face centre, f / 2 pixels a radian: f = 500 gives 785
// rows.
int CubeStripConverter::outputHeight(int f) {
  return static_cast<int>(static_cast<unsigned int>(f) * kPi * 0.5 + 0.5);
}

void CubeStripConverter::setGeometry(int width, int f) {
  stripWidth = width;
  faceSize = f;
  halfFace = f * 0.5;
  topStart = 4 * f;
  bottomStart = 5 * f;
}

CubeStripConverter::ColumnTerms CubeStripConverter::columnTerms(double longitude) const {
  const double l = 2 * kPi - longitude;
  int e = static_cast<int>(std::floor((l + kPi / 4) / (kPi / 2)));
  // Longitude 0 makes l 2 pi and e 4, which wraps to face 0; d is then 2 pi instead of 0, harmless
  // since only its cosine and tangent are used.
  e = ((e % 4) + 4) % 4;
  const double d = l - e * kPi / 2;
  return {std::sin(l), std::cos(l), e, std::cos(d), halfFace * (1 + std::tan(d))};
}

// Near the horizon t approaches 0 and radius grows without bound, but sample uses radius only on
// the cap faces.
CubeStripConverter::RowTerms CubeStripConverter::rowTerms(double colatitude) const {
  const double t = std::tan(kPi / 2 - colatitude);
  return {halfFace * t, halfFace / t};
}

void CubeStripConverter::faceDirection(const unsigned char* pixels, double longitude,
                                       double colatitude, unsigned char* rgb) {
  sample(pixels, columnTerms(longitude), rowTerms(colatitude), rgb);
}

void CubeStripConverter::sample(const unsigned char* pixels, const ColumnTerms& column,
                                const RowTerms& row, unsigned char* rgb) {
  const int f = faceSize;
  // Height at which the ray meets the side face's plane. With f = 500 and 45 degrees of elevation
  // it is 250 at the face centre, the edge of the top face, and about 354 towards a corner.
  const double q = row.q / column.cosD;
  const double r = row.radius;
  int k;
  double x, y;
  if (q >= halfFace) {
    k = 4;
    x = halfFace + r * column.sinL - 0.5;
    y = halfFace + r * column.cosL - 0.5;
  } else if (q <= -halfFace) {
    k = 5;
    // r is negative below the horizon, so x runs as on the top face while y runs the opposite way.
    x = halfFace - r * column.sinL;
    y = halfFace + r * column.cosL;
  } else {
    k = column.side;
    x = column.sideX;
    y = halfFace - q;
  }
  double xs;
  // Held inside face k, because the next strip column belongs to another face: with f = 500 and k
  // = 4, x = -0.5 gives 2000 and x = 500 gives 2499.
  if (x < 0)
    xs = k * f;
  else if (x >= f)
    xs = (k + 1) * f - 1;
  else
    xs = x + k * f;
  if (y < 0) y = 0;
  if (y >= f) y = f - 1;
  const int xi = static_cast<int>(xs);
  const int yi = static_cast<int>(y);

  // Filter only where the 4 x 4 taps stay inside one continuous band: the horizon band of the
  // four side faces, the top face or the bottom face.
  const bool rowsInside = yi - 1 >= 0 && yi + 2 <= f - 1;
  const int bandStart = xi < topStart ? 0 : (xi < bottomStart ? topStart : bottomStart);
  const int bandEnd = xi < topStart ? topStart : (xi < bottomStart ? bottomStart : 6 * f);
  // With f = 500, column 1997 is still filtered from columns 1996 to 1999; 1998 would reach into
  // the top face, so it takes the single pixel below.
  const bool columnsInside = xi - 1 >= bandStart && xi + 2 <= bandEnd - 1;
  if (rowsInside && columnsInside) {
    for (int j = 0; j < 4; ++j) {
      tapRows[j] = yi - 1 + j;
      tapColumns[j] = xi - 1 + j;
    }
    sampleSpline16RGB(stripWidth, faceSize, pixels, tapColumns, tapRows, rgb);
    return;
  }
  const unsigned char* p = pixels + (static_cast<std::size_t>(yi) * stripWidth + xi) * 3;
  rgb[0] = p[0];
  rgb[1] = p[1];
  rgb[2] = p[2];
}

int CubeStripConverter::convert(const unsigned char* pixels, int width, int f,
                                unsigned char** out, ProgressWapper* progress, int from, int to) {
  *out = nullptr;
  // An int width equal to 6 * f also guarantees that the face offsets computed later fit an int.
  if (!pixels || f <= 0 || static_cast<long long>(width) != 6LL * f) return -1;
  setGeometry(width, f);
  if (outHeight <= 0) {
    outHeight = outputHeight(f);
    outWidth = 2 * outHeight;
  }
  if (outHeight <= 0 || outHeight > kMaxHeight) return -1;
  radiansPerPixel = kPi / outHeight;

  std::vector<RowTerms> rows;
  std::vector<ColumnTerms> columns;
  try {
    rows.reserve(static_cast<std::size_t>(outHeight));
    columns.reserve(static_cast<std::size_t>(outWidth));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // The angles are accumulated by addition, as the angle lists always were.
  double angle = 0.75 * radiansPerPixel;
  for (int i = 0; i < outHeight; ++i, angle += radiansPerPixel) rows.push_back(rowTerms(angle));
  // columnTerms subtracts this from 2 pi again, so l starts at 0.75 pixel and grows with the
  // column.
  angle = (outWidth - 0.75) * radiansPerPixel;
  for (int j = 0; j < outWidth; ++j, angle -= radiansPerPixel)
    columns.push_back(columnTerms(angle));

  unsigned char* buffer = mallocRgbBuffer(outWidth, outHeight);
  if (!buffer) return -1;
  // From here on, an early return has to free buffer, since *out is still null.
  if (progress && !progress->Update(from)) {
    std::free(buffer);
    return -1;
  }
  for (int i = 0; i < outHeight; ++i) {
    unsigned char* row = buffer + static_cast<std::size_t>(i) * outWidth * 3;
    for (int j = 0; j < outWidth; ++j)
      sample(pixels, columns[j], rows[i], row + static_cast<std::size_t>(j) * 3);
    if (progress) {
      // With from = 20 and to = 80, row 500 of 1000 reports 50 and the last row 79.
      const int pct = static_cast<int>(static_cast<long long>(i) * 100 / outHeight);
      if (!progress->Update(from + ((to - from) * pct) / 100)) {
        std::free(buffer);
        return -1;
      }
    }
  }
  if (progress) progress->Update(100);
  *out = buffer;
  return 1;
}
