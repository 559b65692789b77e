// Levels a panorama: the common up direction of its photos becomes the vertical axis.
#pragma once

#include "algorithms/basic/RotatePanorama.h"

namespace ZerivBase {

class StraightenPanorama : public RotatePanorama {
 public:
  // The rotation passed in is replaced by the computed one on every run.
  StraightenPanorama(PanoramaData& panorama, const RotationMatrix3& rotation)
      : RotatePanorama(panorama, rotation) {}

  // The rotation that turns the photos' common up direction onto (0, 0, 1): the normal of
  // the plane of their horizontal axes, or for a vertical column, whose axes are alike, the
  // mean of their own up directions across that axis. The identity for a panorama without
  // images or copies of one photo. Leaves the document unchanged.
  static RotationMatrix3 computeUprightRotation(const PanoramaData& panorama);
  // The same; false when the eigen-solver gave up, and then nothing should be rotated.
  static bool computeUprightRotation(const PanoramaData& panorama, RotationMatrix3& rotation);

 protected:
  // Leaves translated panoramas alone (true); false, and nothing changed, when no up
  // direction could be found.
  bool perform() override;
};

}  // namespace ZerivBase
