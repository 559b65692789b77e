#include "mosaic/MultiImageRemapper.h"

#include "mosaic/weighted/StitchErrorName.h"

namespace ZerivBase {
namespace Mosaic {
namespace detail {

std::string layerFailure(const PanoramaData& pano, unsigned imageNumber, const char* reason) {
  const std::string photo = pano.imageAt(imageNumber).getFilename();
  std::string text = "the layer of image " + std::to_string(imageNumber);
  if (!photo.empty()) text += " (" + photo + ")";
  std::string why = singleLineText(reason);
  // vigra's frame of a refused precondition says nothing to the user: its heading and the
  // source line it was checked on.
  const std::string heading = "Precondition violation! ";
  if (why.compare(0, heading.size(), heading) == 0) {
    why.erase(0, heading.size());
    const std::size_t where = why.rfind(" (");
    if (where != std::string::npos && why.back() == ')' && why.find(':', where) != std::string::npos)
      why.erase(where);
  }
  return text + " could not be written: " + (why.empty() ? std::string("the writer gave no reason") : why);
}

}  // namespace detail
}  // namespace Mosaic
}  // namespace ZerivBase
