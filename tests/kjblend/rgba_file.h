// An 8-bit RGB picture with its alpha, read back from a file the blender or a save wrote.
#pragma once

#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <string>

namespace rgba_test {

struct RgbaFile {
  vigra::BRGBImage rgb;
  vigra::BImage alpha;
};

inline RgbaFile readRgba(const std::string& path) {
  vigra::ImageImportInfo info(path.c_str());
  RgbaFile f{vigra::BRGBImage(info.size()), vigra::BImage(info.size())};
  vigra::importImageAlpha(info, destImage(f.rgb), destImage(f.alpha));
  return f;
}

}  // namespace rgba_test
