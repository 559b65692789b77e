// The largest picture the program reads as a photo. The toolkit's TIFF loader, which shows the
// user every TIFF photo, refuses any whose 32-bit RGBA raster would take 4 GiB or more; the
// stitchers' reader refuses the same claims before it allocates anything of their size.
#pragma once

#include <cstdint>

namespace vigra_ext {

constexpr std::uint64_t kLargestPicturePixels = (std::uint64_t(1) << 30) - 1;

}  // namespace vigra_ext
