/*
 * Copies a key point together with its descriptor; assignment builds the full copy first, so a
 * failed allocation leaves the target unchanged.
 */
#include "stitch/zsift/KeyPoint.h"

namespace zsift {

KeyPoint::KeyPoint(const KeyPoint& other)
    : x(other.x), y(other.y), scale(other.scale), orientation(other.orientation),
      imageIndex(other.imageIndex), detX(other.detX), detY(other.detY) {
  if (other.descriptor) SetDescriptor(other.descriptor.get(), other.descriptorLength);
}

KeyPoint& KeyPoint::operator=(const KeyPoint& other) {
  if (this != &other) {
    KeyPoint copy(other);
    *this = std::move(copy);
  }
  return *this;
}

}  // namespace zsift
