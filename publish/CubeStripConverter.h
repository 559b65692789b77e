// Turns a strip of six cube faces (6F x F, the face order of SphereToCubeConverter) back into
// an equirectangular RGB 8-bit panorama (2H x H), on the caller's thread.
#pragma once

#include <array>

class ProgressWapper;

class CubeStripConverter {
 public:
  CubeStripConverter();
  // outputHeight <= 0: convert derives it from the face size.
  explicit CubeStripConverter(int outputHeight);

  // *out receives a malloc'ed buffer of outWidth x outHeight pixels owned by the caller. 1 on
  // success; -1 when the strip is not six times as wide as high, the sizes do not fit, memory
  // is short, or the progress mapper reports a cancel (*out is then null).
  int convert(const unsigned char* pixels, int stripWidth, int faceSize, unsigned char** out,
              ProgressWapper* progress, int from, int to);

  static int outputHeight(int faceSize);
  // The strip's bytes for one direction (longitude as the column angles run, colatitude from
  // the top pole). Needs the geometry that convert sets up.
  void faceDirection(const unsigned char* pixels, double longitude, double colatitude,
                     unsigned char* rgb);

  int outWidth = 0;
  int outHeight = 0;
  int stripWidth = 0;
  int faceSize = 0;
  double radiansPerPixel = 0.0;
  double halfFace = 0.0;
  int topStart = 0;
  int bottomStart = 0;
  std::array<int, 4> tapColumns{};
  std::array<int, 4> tapRows{};

 private:
  // What a direction's lookup needs of its longitude (one output column) and of its
  // colatitude (one output row), so that the trigonometry runs once per column and per row.
  struct ColumnTerms {
    double sinL, cosL;  // of the longitude as the faces count it
    int side;           // the side face the longitude falls on
    double cosD;        // of the angle from that face's centre
    double sideX;       // the column on the side face
  };
  struct RowTerms {
    double q;       // halfFace * tan(elevation), before the side face's cos divides it
    double radius;  // of the circle on the cap faces
  };
  ColumnTerms columnTerms(double longitude) const;
  RowTerms rowTerms(double colatitude) const;
  void sample(const unsigned char* pixels, const ColumnTerms& column, const RowTerms& row,
              unsigned char* rgb);
  void setGeometry(int stripWidth, int faceSize);
};
