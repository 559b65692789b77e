// The fourteen pixel types of the image input/output and blend code, as X-macro lists, so
// every explicit instantiation is generated from one place. Grey and in-memory RGB images are
// vigra::BasicImage; the three cached RGB types live in vigra::CachedFileImage.
#pragma once

#include <vigra/rgbvalue.hxx>
#include <vigra/sized_int.hxx>

#define VIGRA_EXT_GREY_PIXEL_TYPES(X) \
  X(vigra::UInt8)                     \
  X(vigra::Int16)                     \
  X(vigra::UInt16)                    \
  X(vigra::Int32)                     \
  X(vigra::UInt32)                    \
  X(float)                            \
  X(double)

#define VIGRA_EXT_MEMORY_RGB_PIXEL_TYPES(X) \
  X(vigra::RGBValue<vigra::Int32>)          \
  X(vigra::RGBValue<vigra::UInt32>)         \
  X(vigra::RGBValue<float>)                 \
  X(vigra::RGBValue<double>)

#define VIGRA_EXT_CACHED_RGB_PIXEL_TYPES(X) \
  X(vigra::RGBValue<vigra::UInt8>)          \
  X(vigra::RGBValue<vigra::Int16>)          \
  X(vigra::RGBValue<vigra::UInt16>)

// Every pixel type held in memory (grey and RGB).
#define VIGRA_EXT_MEMORY_PIXEL_TYPES(X) \
  VIGRA_EXT_GREY_PIXEL_TYPES(X)         \
  VIGRA_EXT_MEMORY_RGB_PIXEL_TYPES(X)
