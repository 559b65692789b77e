// Codes by which the graphics-card road tells an executor how pixels are laid out, each
// named after the GL enumerant it stands for. Never include GL headers where this is seen:
// their macros would replace the names.
#pragma once

#include <vigra/rgbvalue.hxx>

namespace vigra_ext {

enum GlFormatCode {
  // component types
  GL_BYTE = 0,
  GL_UNSIGNED_BYTE = 1,
  GL_SHORT = 2,
  GL_UNSIGNED_SHORT = 3,
  GL_INT = 4,
  GL_UNSIGNED_INT = 5,
  GL_FLOAT = 6,
  // internal formats with alpha; code + 6 is the same without alpha
  GL_RGBA8 = 7,
  GL_RGBA16 = 8,
  GL_RGBA32F_ARB = 9,
  GL_LUMINANCE8_ALPHA8 = 10,
  GL_LUMINANCE16_ALPHA16 = 11,
  GL_LUMINANCE_ALPHA32F_ARB = 12,
  // internal formats without alpha
  GL_RGB8 = 13,
  GL_RGB16 = 14,
  GL_RGB32F_ARB = 15,
  GL_LUMINANCE8 = 16,
  GL_LUMINANCE16 = 17,
  GL_LUMINANCE32F_ARB = 18,
  // pixel formats
  GL_LUMINANCE = 19,
  GL_RGB = 20,
  GL_LUMINANCE_ALPHA = 21,
  GL_RGBA = 22,
};

// The four codes of one pixel type, the same for source and destination.
struct GlPixelFormatCodes {
  GlFormatCode glInternalFormat;
  GlFormatCode glTransferFormat;  // always glInternalFormat + 6
  GlFormatCode glFormat;
  GlFormatCode glType;
};

template <class Pixel>
struct GlPixelFormat;

// The fourteen pixel types: every 32-bit and floating-point type takes a 32-bit float internal
// format, and double shares GL_FLOAT with float although its components are 8 bytes wide.
#define VIGRA_EXT_GL_PIXEL_FORMATS(X)                            \
  X(unsigned char, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE, GL_UNSIGNED_BYTE)     \
  X(short, GL_LUMINANCE16_ALPHA16, GL_LUMINANCE, GL_SHORT)                   \
  X(unsigned short, GL_LUMINANCE16_ALPHA16, GL_LUMINANCE, GL_UNSIGNED_SHORT) \
  X(int, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE, GL_INT)                    \
  X(unsigned int, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE, GL_UNSIGNED_INT)  \
  X(float, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE, GL_FLOAT)                \
  X(double, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE, GL_FLOAT)               \
  X(vigra::RGBValue<int>, GL_RGBA32F_ARB, GL_RGB, GL_INT)                    \
  X(vigra::RGBValue<unsigned int>, GL_RGBA32F_ARB, GL_RGB, GL_UNSIGNED_INT)  \
  X(vigra::RGBValue<float>, GL_RGBA32F_ARB, GL_RGB, GL_FLOAT)                \
  X(vigra::RGBValue<double>, GL_RGBA32F_ARB, GL_RGB, GL_FLOAT)               \
  X(vigra::RGBValue<unsigned char>, GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE)      \
  X(vigra::RGBValue<short>, GL_RGBA16, GL_RGB, GL_SHORT)                     \
  X(vigra::RGBValue<unsigned short>, GL_RGBA16, GL_RGB, GL_UNSIGNED_SHORT)

#define VIGRA_EXT_GL_PIXEL_FORMAT_(P, INTERNAL, FORMAT, TYPE)                                          \
  template <>                                                                                          \
  struct GlPixelFormat<P> {                                                                            \
    static constexpr GlPixelFormatCodes codes{INTERNAL, static_cast<GlFormatCode>(INTERNAL + 6), FORMAT, \
                                              TYPE};                                                   \
  };
VIGRA_EXT_GL_PIXEL_FORMATS(VIGRA_EXT_GL_PIXEL_FORMAT_)
#undef VIGRA_EXT_GL_PIXEL_FORMAT_

}  // namespace vigra_ext
