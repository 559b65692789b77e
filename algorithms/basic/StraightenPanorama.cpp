#include "algorithms/basic/StraightenPanorama.h"

#include <algorithm>
#include <cmath>

#include "algorithms/basic/EigenJacobi.h"
#include "zeriv_utils/stl_utils.h"

namespace ZerivBase {

namespace {
constexpr double radiansPerDegree = 2.0 * M_PI / 360.0;
// The averaged matrix has trace 1. When its second-smallest eigenvalue is this small, all
// photos share one axis (copies of one photo, a single photo) up to about a degree: every
// direction across it fits nearly as well, and the pick would tip the panorama at random.
// Copies that the optimiser leaves a fraction of a degree apart count.
constexpr double degenerateEigenvalue = 1e-4;
// Horizontal axes within about 10 degrees of one another (a vertical column, even shot by
// hand) fix the plane through them no better than the photos' rolls are level: a degree of
// roll would tip it by several. Such photos tell their up better by their own up directions.
const double columnEigenvalue = std::pow(std::sin(5.0 * radiansPerDegree), 2);

bool isTranslated(const SrcPanoImage& image) {
  return image.getX() != 0.0 || image.getY() != 0.0 || image.getZ() != 0.0;
}

// The rotation by the angle between them that turns the unit vector onto (0, 0, 1).
RotationMatrix3 turnOntoVertical(const Vector3D& up) {
  // setAxisAngle turns by minus its argument.
  RotationMatrix3 rotation;
  rotation.setAxisAngle(Vector3D(up.y, -up.x, 0.0), -std::acos(std::clamp(up.z, -1.0, 1.0)));
  return rotation;
}
}  // namespace

bool StraightenPanorama::computeUprightRotation(const PanoramaData& panorama, RotationMatrix3& rotation) {
  rotation.setIdentity();
  // A level photo's second column lies in the horizontal plane; the normal of the plane that
  // fits all of them best is the up direction.
  double c[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  Vector3D meanUp;  // of the photos' own up directions, their third columns
  int k = 0;
  for (unsigned int i = 0; i < panorama.getImageCount(); ++i) {
    if (isLinkedToEarlierImage(panorama, i, IVE_Yaw)) continue;
    const NamedVariables vars = panorama.variableTableOfImage(i);
    RotationMatrix3 m;
    m.setRotation(zeriv_utils::const_map_get(vars, "y").getValue() * radiansPerDegree,
                  zeriv_utils::const_map_get(vars, "p").getValue() * radiansPerDegree,
                  zeriv_utils::const_map_get(vars, "r").getValue() * radiansPerDegree);
    const Vector3D col = m.column(1);
    const double v[3] = {col.x, col.y, col.z};
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) c[r][s] += v[r] * v[s];
    const Vector3D up = m.column(2);
    meanUp = Vector3D(meanUp.x + up.x, meanUp.y + up.y, meanUp.z + up.z);
    ++k;
  }
  if (k == 0) return true;
  for (auto& row : c)
    for (double& e : row) e /= k;
  meanUp = Vector3D(meanUp.x / k, meanUp.y / k, meanUp.z / k);

  double vectors[3][3];
  double values[3];
  int order[3];
  int sweeps = 100;
  int rotations = 0;
  double epsilon = 1e-16;
  if (!symmetricEigenJacobi(3, c, vectors, values, order, sweeps, rotations, epsilon)) return false;

  if (values[order[1]] < columnEigenvalue) {
    // One column: the up lies across the shared horizontal axis, and the photos' own ups say
    // where, whichever of them the optimiser took as level. Photos whose ups agree as well are
    // copies of one photo, which tell nothing.
    if (1.0 - meanUp.dot(meanUp) < degenerateEigenvalue) return true;
    const double* shared = vectors[order[0]];
    const Vector3D axis(shared[0], shared[1], shared[2]);
    const double along = meanUp.dot(axis);
    Vector3D up(meanUp.x - along * axis.x, meanUp.y - along * axis.y, meanUp.z - along * axis.z);
    if (up.normalize()) rotation = turnOntoVertical(up);
    return true;
  }

  const double* smallest = vectors[order[2]];
  Vector3D up(smallest[0], smallest[1], smallest[2]);
  up.normalize();
  if (up.z < 0) up = Vector3D(-up.x, -up.y, -up.z);  // never upside down
  rotation = turnOntoVertical(up);
  return true;
}

RotationMatrix3 StraightenPanorama::computeUprightRotation(const PanoramaData& panorama) {
  RotationMatrix3 rotation;
  if (!computeUprightRotation(panorama, rotation)) rotation.setIdentity();
  return rotation;
}

bool StraightenPanorama::perform() {
  for (unsigned int i = 0; i < m_panorama.getImageCount(); ++i)
    if (isTranslated(m_panorama.imageAt(i))) return true;
  if (!computeUprightRotation(m_panorama, m_rotation)) return false;
  rotatePanorama(m_panorama, m_rotation);
  return true;
}

}  // namespace ZerivBase
