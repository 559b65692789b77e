// The (image, alpha) container pairs every stitcher, remapper and remapped image is built for,
// as lists that the explicit instantiations and their extern declarations are generated from.
// Each entry is X(ImageType, AlphaType).
#pragma once

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "vigra_ext/CachedFileImage.h"

// Grey images in memory.
#define ZERIV_MOSAIC_GREY_SMALL_TYPES(X)                                      \
  X(vigra::BasicImage<unsigned char>, vigra::BasicImage<unsigned char>)       \
  X(vigra::BasicImage<short>, vigra::BasicImage<unsigned char>)               \
  X(vigra::BasicImage<unsigned short>, vigra::BasicImage<unsigned char>)

#define ZERIV_MOSAIC_GREY_WIDE_TYPES(X)                                       \
  X(vigra::BasicImage<unsigned int>, vigra::BasicImage<unsigned char>)        \
  X(vigra::BasicImage<int>, vigra::BasicImage<unsigned char>)                 \
  X(vigra::BasicImage<float>, vigra::BasicImage<unsigned char>)               \
  X(vigra::BasicImage<double>, vigra::BasicImage<unsigned char>)

// RGB images in memory.
#define ZERIV_MOSAIC_RGB_MEMORY_TYPES(X)                                                  \
  X(vigra::BasicImage<vigra::RGBValue<int>>, vigra::BasicImage<unsigned char>)            \
  X(vigra::BasicImage<vigra::RGBValue<unsigned int>>, vigra::BasicImage<unsigned char>)   \
  X(vigra::BasicImage<vigra::RGBValue<float>>, vigra::BasicImage<unsigned char>)          \
  X(vigra::BasicImage<vigra::RGBValue<double>>, vigra::BasicImage<unsigned char>)

// RGB photos, kept on disk.
#define ZERIV_MOSAIC_RGB_CACHED_TYPES(X)                                                              \
  X(vigra::CachedFileImage<vigra::RGBValue<unsigned char>>, vigra::CachedFileImage<unsigned char>)    \
  X(vigra::CachedFileImage<vigra::RGBValue<short>>, vigra::CachedFileImage<unsigned char>)            \
  X(vigra::CachedFileImage<vigra::RGBValue<unsigned short>>, vigra::CachedFileImage<unsigned char>)

// The fourteen pairs a stitch can run with.
#define ZERIV_MOSAIC_IMAGE_TYPES(X) \
  ZERIV_MOSAIC_GREY_SMALL_TYPES(X)  \
  ZERIV_MOSAIC_GREY_WIDE_TYPES(X)   \
  ZERIV_MOSAIC_RGB_MEMORY_TYPES(X)  \
  ZERIV_MOSAIC_RGB_CACHED_TYPES(X)

// Remapped images that are only configured and asked for their geometric alpha (blend order),
// never remapped.
#define ZERIV_MOSAIC_PROBE_TYPES(X) \
  X(vigra::BasicImage<vigra::RGBValue<unsigned char>>, vigra::BasicImage<unsigned char>)
