// A detected feature point: where it is, how large and which way it points, and the
// 128-value descriptor that the matcher compares between images.
#pragma once

#include <memory>

namespace zsift {

class KeyPoint {
 public:
  static constexpr int kDescriptorLength = 128;

  float x = 0.f;  // matching column; the matching step may remap it
  float y = 0.f;  // matching row
  double scale = 0.0;
  double orientation = 0.0;  // radians
  int imageIndex = 0;
  double detX = 0.0;  // column as detected, never remapped
  double detY = 0.0;
  // Floats, as the detector makes them: doubles would hold the same values in twice the room.
  std::unique_ptr<float[]> descriptor;  // null until SetDescriptor

  KeyPoint() = default;
  KeyPoint(const KeyPoint& other);
  KeyPoint& operator=(const KeyPoint& other);
  KeyPoint(KeyPoint&&) noexcept = default;
  KeyPoint& operator=(KeyPoint&&) noexcept = default;

  // Replaces the descriptor with a copy of the first n values, as floats.
  template <typename T>
  void SetDescriptor(const T* values, int n) {
    descriptor.reset(new float[n]);
    descriptorLength = n;
    for (int i = 0; i < n; ++i) descriptor[i] = static_cast<float>(values[i]);
  }
  int GetDescriptorLength() const { return descriptorLength; }

 private:
  int descriptorLength = 0;
};

}  // namespace zsift
