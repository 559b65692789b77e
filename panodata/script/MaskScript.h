// The mask lines ("k") of a panorama script: writing an image's masks and reading the
// polygon text of one line.
#pragma once

#include <ostream>
#include <string>

#include "panodata/Mask.h"
#include "panodata/SrcPanoImage.h"

namespace ZerivBase {

// k i<image> t<type> p"x y x y ..." and a line feed, reals at the stream's precision.
void printPolygonLine(const ImageMask& mask, std::ostream& o, unsigned int imageNumber);

// One k-line per mask of the image, in mask-list order.
void printMaskLines(const SrcPanoImage& image, std::ostream& o, unsigned int imageNumber);

// Replaces the mask's corners by the pairs of numbers in the text (C locale, white space
// separated); stops at the first item that is no finite number and drops an unpaired last one.
// True when the mask then has more than two corners.
bool parsePolygonString(ImageMask& mask, const std::string& text);

}  // namespace ZerivBase
