// The one list of what the interpolators are built for. Every explicit instantiation and
// every `extern template` declaration is generated from these macros.
//
//   VIGRA_EXT_INTERP_KERNELS(X, P)       X(P, kernel) for the eight kernels
//   VIGRA_EXT_INTERP_MEMORY_PIXELS(X)    X(pixel) for vigra::BasicImage sources
//   VIGRA_EXT_INTERP_CACHED_PIXELS(X)    X(pixel) for vigra::CachedFileImage sources
//
// Images in memory get the plain interpolator and the one with a vigra::BasicImage mask;
// disk-cached images get those and the one with a disk-cached mask as well.
#pragma once

#define VIGRA_EXT_INTERP_KERNELS(X, P) \
  X(P, ::vigra_ext::interp_cubic)      \
  X(P, ::vigra_ext::interp_spline16)   \
  X(P, ::vigra_ext::interp_spline36)   \
  X(P, ::vigra_ext::interp_sinc<8>)    \
  X(P, ::vigra_ext::interp_spline64)   \
  X(P, ::vigra_ext::interp_bilin)      \
  X(P, ::vigra_ext::interp_nearest)    \
  X(P, ::vigra_ext::interp_sinc<32>)

#define VIGRA_EXT_INTERP_MEMORY_PIXELS(X) \
  X(unsigned char)                        \
  X(short)                                \
  X(unsigned short)                       \
  X(int)                                  \
  X(unsigned int)                         \
  X(float)                                \
  X(double)                               \
  X(::vigra::RGBValue<unsigned char>)     \
  X(::vigra::RGBValue<short>)             \
  X(::vigra::RGBValue<unsigned short>)    \
  X(::vigra::RGBValue<int>)               \
  X(::vigra::RGBValue<unsigned int>)      \
  X(::vigra::RGBValue<float>)             \
  X(::vigra::RGBValue<double>)

#define VIGRA_EXT_INTERP_CACHED_PIXELS(X)   \
  X(::vigra::RGBValue<unsigned char>)       \
  X(::vigra::RGBValue<short>)               \
  X(::vigra::RGBValue<unsigned short>)
