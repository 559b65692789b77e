/*
 * Applies one rotation to the orientation of every image, going from stored degrees to a matrix in
 * radians and back to angles. Linked variables are written once, through the lowest-numbered image
 * of their group, which isLinkedToEarlierImage finds separately for yaw, pitch and roll.
 */
#include "algorithms/basic/RotatePanorama.h"

#include <cmath>

namespace ZerivBase {

namespace {
constexpr double degreesPerRadian = 360.0 / (2.0 * M_PI);
constexpr double radiansPerDegree = 2.0 * M_PI / 360.0;
}  // namespace

bool isLinkedToEarlierImage(const PanoramaData& panorama, unsigned int image, ImageVariableId id) {
  const SrcPanoImage& img = panorama.imageAt(image);
  if (!img.isVariableLinked(id)) return false;
  // Only lower numbers count, so the first image of a group answers false and is the one that gets
  // written.
  for (unsigned int j = 0; j < image; ++j)
    if (img.sharesLinkWith(id, panorama.imageAt(j))) return true;
  return false;
}

void RotatePanorama::rotatePanorama(PanoramaData& panorama, const RotationMatrix3& rotation) {
  // The count is read again each time: nothing here adds images, but callers may share the
  // document with observers that do.
  for (unsigned int i = 0; i < panorama.getImageCount(); ++i) {
    const SrcPanoImage& current = panorama.imageAt(i);
    RotationMatrix3 m;
    m.setRotation(current.getYaw() * radiansPerDegree, current.getPitch() * radiansPerDegree,
                  current.getRoll() * radiansPerDegree);
    // The rotation stands on the left, so it acts after the image's own orientation, in panorama
    // axes; swapping the factors would turn each image about its own axes.
    const EulerAngles turned = rotation.multiply(m).toEulerAngles();
    SrcPanoImage copy = panorama.imageCopy(i);
    if (!isLinkedToEarlierImage(panorama, i, IVE_Yaw)) copy.setYaw(turned.yaw * degreesPerRadian);
    if (!isLinkedToEarlierImage(panorama, i, IVE_Pitch)) copy.setPitch(turned.pitch * degreesPerRadian);
    if (!isLinkedToEarlierImage(panorama, i, IVE_Roll)) copy.setRoll(turned.roll * degreesPerRadian);
    panorama.setImageParameters(i, copy);
    panorama.markImageChanged(i);
  }
}

}  // namespace ZerivBase
