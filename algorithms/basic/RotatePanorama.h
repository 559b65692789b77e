// Turns every image of a panorama by one rotation; images whose angles are linked to an
// earlier image follow that image.
#pragma once

#include "algorithms/PanoramaAlgorithm.h"
#include "algorithms/basic/RotationMatrix3.h"

namespace ZerivBase {

class RotatePanorama : public PanoramaAlgorithm {
 public:
  RotatePanorama(PanoramaData& panorama, const RotationMatrix3& rotation)
      : PanoramaAlgorithm(panorama), m_rotation(rotation) {}

  bool changesPanorama() override { return true; }

  static void rotatePanorama(PanoramaData& panorama, const RotationMatrix3& rotation);

 protected:
  bool perform() override {
    rotatePanorama(m_panorama, m_rotation);
    return true;
  }

  RotationMatrix3 m_rotation;
};

// Whether the image's variable of that id is linked with the same variable of an image
// numbered below it.
bool isLinkedToEarlierImage(const PanoramaData& panorama, unsigned int image, ImageVariableId id);

}  // namespace ZerivBase
