#include "publish/CubeFaceSize.h"

#include <climits>

namespace cube_face_size {

namespace {
long long faceOf(long long sphereHeight) {
  return static_cast<long long>(static_cast<double>(sphereHeight) / 1.666666666);
}
}  // namespace

int faceOfSphere(int sphereHeight) { return static_cast<int>(faceOf(sphereHeight)); }

int sphereOfFace(int face) { return static_cast<int>(face * 1.666666666); }

int sphereForFace(int face) {
  if (face < 1) return 0;
  // 5/3 of the face, rounded up, is the answer; the steps below only make sure of it against
  // the conversion's own floating-point rule. The face grows by at most one per row of sphere.
  long long height = (5LL * face + 2) / 3;
  while (faceOf(height) < face) ++height;
  while (height > 1 && faceOf(height - 1) >= face) --height;
  return height > INT_MAX ? 0 : static_cast<int>(height);
}

}  // namespace cube_face_size
