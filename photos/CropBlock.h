// The crop record of a source photo: what lens detection found about the usable part of the
// image and its fisheye circle. Copied whole between photos, lens settings and the stitch
// document, so its layout is fixed at 48 bytes.
#pragma once

#include <cstdint>
#include <type_traits>

struct CropBlock {
  std::int32_t imageWidth = 0;
  std::int32_t imageHeight = 0;
  std::int32_t cropWidth = 0;
  std::int32_t cropHeight = 0;
  std::int32_t reserved0 = 0;
  std::int32_t reserved1 = 0;
  double circleCenterX = 0.0;  // pixels of the source photo
  double circleCenterY = 0.0;
  double circleRadius = 0.0;
};

static_assert(sizeof(CropBlock) == 48, "the crop record is copied as a 48-byte block");
static_assert(std::is_trivially_copyable<CropBlock>::value, "the crop record is copied by value");
