// The sizes a save can offer for a stitched panorama: the whole sphere at the photos' own
// resolution, and how much of it the photos fill. The window's save dialog and the command
// line's full-size switch both read them.
#pragma once

#include "panodata/PanoramaData.h"

struct PanoramaSizes {
  // The equirectangular sphere at which one panorama pixel spans one photo pixel at the
  // centre (even width, height width / 2); 0 x 0 without placed photos.
  int fullWidth = 0, fullHeight = 0;
  // The bounding box of the photos' pixels within that sphere, across the 180-degree seam
  // where the photos cross it.
  int contentWidth = 0, contentHeight = 0;
};

PanoramaSizes ComputePanoramaSizes(const ZerivBase::PanoramaData& document);

// A panorama that does not go all the way round: its save is cut to the photos by default.
inline bool IsPartialPanorama(const PanoramaSizes& sizes) {
  return sizes.contentWidth > 0 && sizes.contentWidth < sizes.fullWidth;
}
