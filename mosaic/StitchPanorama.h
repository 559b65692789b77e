// The way into the stitchers: the source files are probed for one pixel type and one colour
// layout, the pixel type to stitch in is chosen, and one of four dispatchers runs the
// stitcher of the output format in the containers of that type.
#pragma once

#include <set>
#include <string>

#include "panodata/PanoramaData.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/ProgressDisplayMulti.h"

namespace ZerivBase {
namespace Mosaic {

// Writes the output files of options for the images (at least one) under basename, which
// should lie in the run's private temporary folder. Throws std::runtime_error for mixed or
// unsupported images, pixel types, band layouts and output formats, and for a pixel type the
// output format's codec cannot write; failures of the stitch pass through. With one file per
// image, an image outside the panorama gives no file, so the numbers of the files written may
// have gaps: readers of "base%04d" names must tolerate them.
void stitchPanorama(const PanoramaData& pano, const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                    const std::string& basename, const std::set<unsigned>& images);

// The four container families; each dispatcher takes the pixel-type names of its family only
// ("Unsupported pixel type: " + name otherwise).
enum class PixelFamily { GreySmall, RgbSmall, GreyWide, RgbWide };

template <PixelFamily Family>
void stitchByPixelType(const PanoramaData& pano, const PanoramaOptions& options,
                       AppBase::MultiProgressDisplay& progress, const std::string& basename,
                       const std::set<unsigned>& images, const char* pixelType);

#define ZERIV_MOSAIC_DECLARE_DISPATCHER_(Family)                                                         \
  template <>                                                                                            \
  void stitchByPixelType<PixelFamily::Family>(const PanoramaData&, const PanoramaOptions&,               \
                                              AppBase::MultiProgressDisplay&, const std::string&,         \
                                              const std::set<unsigned>&, const char*);
ZERIV_MOSAIC_DECLARE_DISPATCHER_(GreySmall)
ZERIV_MOSAIC_DECLARE_DISPATCHER_(RgbSmall)
ZERIV_MOSAIC_DECLARE_DISPATCHER_(GreyWide)
ZERIV_MOSAIC_DECLARE_DISPATCHER_(RgbWide)
#undef ZERIV_MOSAIC_DECLARE_DISPATCHER_

// One stitch run in the containers ImageType / AlphaType: the file remapper and the stitcher
// of the output format live for this call only.
template <class ImageType, class AlphaType>
void stitchPanoIntern(const PanoramaData& pano, const PanoramaOptions& options, AppBase::MultiProgressDisplay& progress,
                      const std::string& basename, std::set<unsigned> images);

}  // namespace Mosaic
}  // namespace ZerivBase
