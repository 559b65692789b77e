// The detector's float image: rows of floats, aligned for four-float vector loads, with
// spare room after the last pixel so loads that run past a row end stay inside.
#pragma once

#include <cstddef>

namespace zsift {

struct SiftImage {
  int rows = 0;
  int cols = 0;
  float* pixels = nullptr;
  int stride = 0;  // floats per row; equal to cols

  float* row(int r) { return pixels + static_cast<std::ptrdiff_t>(r) * stride; }
  const float* row(int r) const { return pixels + static_cast<std::ptrdiff_t>(r) * stride; }
  float& at(int r, int c) { return row(r)[c]; }
  float at(int r, int c) const { return row(r)[c]; }

  // Changes the shape of an image within its allocation; later octaves reuse buffers this way.
  void reshape(int newRows, int newCols) {
    rows = newRows;
    cols = newCols;
    stride = newCols;
  }
};

// Pixel storage of rows x cols floats, 128-byte aligned, with trailing spare room.
float* allocateSiftPixels(int rows, int cols);
void freeSiftPixels(float* pixels);

}  // namespace zsift
