#include "mosaic/MultiImageRemapper.h"

#include "mosaic/weighted/StitchErrorName.h"

namespace ZerivBase {
namespace Mosaic {
namespace detail {

std::string layerFailure(const PanoramaData& pano, unsigned imageNumber, const char* reason) {
  const std::string photo = pano.imageAt(imageNumber).getFilename();
  std::string text = "the layer of image " + std::to_string(imageNumber);
  if (!photo.empty()) text += " (" + photo + ")";
  const std::string why = singleLineText(reason);
  return text + " could not be written: " + (why.empty() ? std::string("the writer gave no reason") : why);
}

}  // namespace detail
}  // namespace Mosaic
}  // namespace ZerivBase
