// What differs between the channel types of the photometric transforms: how a source value is
// normalised, how long the response table is, the destination range the stitchers pick by
// default, and the precision kept between the steps.
#pragma once

#include <cstdint>

namespace ZerivBase {
namespace Photometric {

template <class T>
struct ChannelTraits;

#define ZERIV_PHOTOMETRIC_INTEGER_CHANNEL(type, maxValue, lutLength)            \
  template <>                                                                   \
  struct ChannelTraits<type> {                                                  \
    using Real = double;                                                        \
    static constexpr bool normalised = true;                                    \
    static constexpr double divisor = maxValue;                                 \
    static constexpr unsigned lutSize = lutLength;                              \
    static constexpr double defaultDestScale = maxValue;                        \
  };
ZERIV_PHOTOMETRIC_INTEGER_CHANNEL(std::uint8_t, 255.0, 256)
ZERIV_PHOTOMETRIC_INTEGER_CHANNEL(std::int16_t, 32767.0, 1024)
ZERIV_PHOTOMETRIC_INTEGER_CHANNEL(std::uint16_t, 65535.0, 1024)
ZERIV_PHOTOMETRIC_INTEGER_CHANNEL(std::int32_t, 2147483647.0, 1024)
ZERIV_PHOTOMETRIC_INTEGER_CHANNEL(std::uint32_t, 4294967295.0, 1024)
#undef ZERIV_PHOTOMETRIC_INTEGER_CHANNEL

// Real channels are taken as they are; float keeps every step in single precision.
template <>
struct ChannelTraits<float> {
  using Real = float;
  static constexpr bool normalised = false;
  static constexpr double divisor = 1.0;
  static constexpr unsigned lutSize = 1024;
  static constexpr double defaultDestScale = 1.0;
};

template <>
struct ChannelTraits<double> {
  using Real = double;
  static constexpr bool normalised = false;
  static constexpr double divisor = 1.0;
  static constexpr unsigned lutSize = 1024;
  static constexpr double defaultDestScale = 1.0;
};

// The channel types the transforms are built for, for explicit instantiation.
#define ZERIV_PHOTOMETRIC_CHANNEL_TYPES(X) \
  X(std::uint8_t)                          \
  X(std::int16_t)                          \
  X(std::uint16_t)                         \
  X(std::int32_t)                          \
  X(std::uint32_t)                         \
  X(float)                                 \
  X(double)

}  // namespace Photometric
}  // namespace ZerivBase
