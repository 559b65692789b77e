/*
 * Loads a flat field and turns it into a gain image of the same size, which applyFlatfieldGain in
 * the header multiplies into a photo. The order is read, compute, apply. A field without usable
 * values travels through that chain as an empty gain, which the last step takes as nothing to do.
 */
#include "mosaic/FlatfieldCorrection.h"

#include <stdexcept>

#include <vigra/error.hxx>
#include <vigra/impex.hxx>

#include "vigra_ext/impex/ImportImageWithAlpha.h"

#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace Mosaic {

void readFlatfield(vigra::Decoder& decoder, vigra::BasicImage<float>& flatfield) {
  vigra_precondition(decoder.getNumBands() == 1,
                     "flatfield vignetting correction: Only single channel flatfield images are supported\n");
  // The import writes through a bare iterator that cannot grow the image, so the size must be set
  // first.
  flatfield.resize(int(decoder.getWidth()), int(decoder.getHeight()), 0.0f);
  vigra_ext::importPixels(decoder, vigra::destImage(flatfield));
}

vigra::BasicImage<float> flatfieldGain(const vigra::BasicImage<float>& flatfield, int width, int height,
                                       const std::string& imageName) {
  if (flatfield.width() != width || flatfield.height() != height)
    throw std::runtime_error("flatfield vignetting correction: the flatfield image is " +
                             std::to_string(flatfield.width()) + " x " + std::to_string(flatfield.height()) +
                             " pixels, the image " + imageName + " " + std::to_string(width) + " x " +
                             std::to_string(height));
  // Only positive pixels enter the mean, so black borders do not pull it down.
  double sum = 0.0;
  long long count = 0;
  for (auto it = flatfield.begin(); it != flatfield.end(); ++it)
    if (*it > 0.0f) {
      sum += *it;
      ++count;
    }
  if (count == 0) {
    ZERIV_WARN("flatfield vignetting correction: the flatfield image for " << imageName
                                                                          << " has no positive value; not applied");
    return vigra::BasicImage<float>();
  }
  const double mean = sum / static_cast<double>(count);
  vigra::BasicImage<float> gain(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float v = flatfield(x, y);
      // With positive values 50 and 100 the mean is 75 and the gains are 1.5 and 0.75. A zero,
      // negative or NaN value fails the test and keeps 1, so nothing is divided by zero.
      gain(x, y) = v > 0.0f ? static_cast<float>(mean / v) : 1.0f;
    }
  return gain;
}

}  // namespace Mosaic
}  // namespace ZerivBase
