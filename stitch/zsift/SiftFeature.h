// The detector's own feature record; detectFeatures turns each into a KeyPoint.
#pragma once

namespace zsift {

struct alignas(16) SiftFeature {
  static constexpr int kDescriptorLength = 128;

  float row = 0.f;  // pixels of the detector's input image
  float col = 0.f;
  float scale = 0.f;
  float orientation = 0.f;  // radians
  alignas(16) float descriptor[kDescriptorLength] = {};
  SiftFeature* next = nullptr;
};

}  // namespace zsift
