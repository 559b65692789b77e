// Lens kinds of the photos, as stored in projects and parameter sets.
#pragma once

using ImageTypeCode = int;

namespace ImageType {
constexpr ImageTypeCode Normal = 0;           // rectilinear or wide-angle
constexpr ImageTypeCode CircularFisheye = 2;  // the whole image circle inside the frame
constexpr ImageTypeCode FullFrameFisheye = 3;
constexpr ImageTypeCode DrumFisheye = 5;      // the circle cut by the two longer sides
constexpr ImageTypeCode OtherCircular = 6;    // searched like a circular fisheye
}  // namespace ImageType
