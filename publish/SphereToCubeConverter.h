// Turns an equirectangular RGB 8-bit panorama (2:1, or a row or two off as older files are)
// into a strip of six cube faces (6N x N) or into one face (N x N), on the caller's thread.
// Faces 0..3 are the sides from longitude 0 in the direction of growing longitude, 4 the top,
// 5 the bottom.
#pragma once

#include <utility>

class ProgressWapper;

class SphereToCubeConverter {
 public:
  // faceSize 0: convert picks defaultFaceSize of the source height.
  explicit SphereToCubeConverter(unsigned int faceSize);

  // face 0 converts the whole strip, 1..6 only face face-1. *out receives a malloc'ed buffer
  // owned by the caller. 1 on success; -1 when the sizes do not fit, face is outside 0..6, the
  // output cannot be allocated, or the progress mapper reports a cancel (*out is then null).
  // Progress goes from `from` to `to` row by row and ends with 100.
  int convert(const unsigned char* pixels, int width, int height, unsigned char** out,
              ProgressWapper* progress, int from, int to, int face);

  static int defaultFaceSize(int height);
  // How many rows from the top of a source of that size face (1..6; 0 the whole strip) samples,
  // so that a face can be cut while the rows below are still being read.
  static int sourceRowsNeeded(int face, int width, int height);
  // A strip pixel in half-pixel units to (longitude, colatitude), the longitude normalised
  // into (0, 2pi] as the source lookup expects it.
  std::pair<double, double> facePixelToSphere(int x2, int y2) const;
  // (longitude, c) of a point at offsets u (right) and v (down) on a face plane at distance d.
  static std::pair<double, double> sideFaceDirection(double d, double u, double v);
  static std::pair<double, double> capFaceDirection(double d, double u, double v);
  // The source row of a colatitude, within the picture.
  double sourceRow(double colatitude) const;
  // The source column of a longitude as the face geometry gives it (not yet normalised).
  double sourceColumn(double longitude) const;
  // a - b * k with k = trunc(a / b), less one for negative a; a itself when b is 0.
  static double floorMod(double a, double b);

  unsigned int faceSize;
  int stripWidth;
  int srcHeight = 0;
  int srcWidth = 0;
  double pixelsPerRadian = 0.0;
  double rowShift = 0.0;  // rows of a picture that is not exactly 2:1, above the sphere's own
};
