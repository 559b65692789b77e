// Flat-field vignetting correction: every pixel divided by the flat field normalised to its
// mean, so that the image keeps its overall brightness while its fall-off is evened out.
#pragma once

#include <string>

#include <vigra/basicimage.hxx>
#include <vigra/codec.hxx>

#include "vigra_ext/impex/SampleConversion.h"

namespace ZerivBase {
namespace Mosaic {

// Reads a one-band flat field from its open decoder; throws vigra::PreconditionViolation "flatfield vignetting
// correction: Only single channel flatfield images are supported\n" for any other file.
void readFlatfield(vigra::Decoder& decoder, vigra::BasicImage<float>& flatfield);

// The factor mean / value of every flat-field pixel (1 where the field is not positive).
// Throws std::runtime_error when the field does not have the image's size, and gives an empty
// image (with a "WARN: " line) for a field without any positive value.
vigra::BasicImage<float> flatfieldGain(const vigra::BasicImage<float>& flatfield, int width, int height,
                                       const std::string& imageName);

// Multiplies every channel of image by the gain at its position, rounding and clamping into
// integer types. An empty gain changes nothing.
template <class Image>
void applyFlatfieldGain(Image& image, const vigra::BasicImage<float>& gain) {
  if (gain.width() == 0) return;
  using Bands = vigra_ext::PixelBands<typename Image::value_type>;
  using Component = typename Bands::component_type;
  auto row = image.upperLeft();
  for (int y = 0; y < gain.height(); ++y, ++row.y) {
    auto it = row.rowIterator();
    for (int x = 0; x < gain.width(); ++x, ++it) {
      auto pixel = *it;
      const double g = gain(x, y);
      for (int b = 0; b < Bands::count; ++b)
        Bands::set(pixel, b, vigra_ext::convertSample<Component>(double(Bands::get(pixel, b)) * g));
      *it = pixel;
    }
  }
}

}  // namespace Mosaic
}  // namespace ZerivBase
