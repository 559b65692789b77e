// Whether a canvas holds a picture of a size at a position, as vigra's TIFF codec asks before
// it writes or reports the canvas tags.
#pragma once

#include <cstdint>

#include <vigra/diff2d.hxx>

namespace vigra_ext {

// In 64 bits: a position near the int range plus a width would overflow.
inline bool canvasHolds(vigra::Size2D canvas, vigra::Diff2D position, std::uint64_t width, std::uint64_t height) {
  return canvas.x > 0 && canvas.y > 0 && std::int64_t(position.x) + std::int64_t(width) <= canvas.x &&
         std::int64_t(position.y) + std::int64_t(height) <= canvas.y;
}

}  // namespace vigra_ext
