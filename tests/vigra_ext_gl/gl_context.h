// A GL context on a pixel buffer of the X display (Mesa's llvmpipe under Xvfb) that draws a
// fragment program over a float target and reads it back. Kept apart from the tests: the X
// headers define names (None, Bool) that clash with GoogleTest.
#pragma once

#include <string>
#include <vector>

namespace gl_test {

struct Rendered {
  std::vector<float> pixels;  // RGBA, row by row from the bottom row (t = 0.5) up
  std::string error;          // empty on success
};

class GlContext {
 public:
  static GlContext& instance();
  bool ok() const { return current_; }
  const std::string& error() const { return error_; }

  // Draws the program over width x height pixels with texture coordinate = pixel + 0.5; a
  // uniform float sampleF, when the program has one, gets the value given.
  Rendered render(const std::string& fragmentSource, int width, int height, float sampleF = 0.0f);

 private:
  GlContext();
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  struct Impl;
  Impl* impl_;
  bool current_ = false;
  std::string error_;
};

}  // namespace gl_test
