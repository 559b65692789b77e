#include "algorithms/basic/StraightenPanorama.h"

#include <cmath>

#include "algorithms/basic/EigenJacobi.h"
#include "zeriv_utils/stl_utils.h"

namespace ZerivBase {

namespace {
constexpr double radiansPerDegree = 2.0 * M_PI / 360.0;
// The averaged matrix has trace 1. When its second-smallest eigenvalue is this small, all
// photos share one axis (copies of one photo, a single photo, a vertical column) up to about
// a degree: every direction across it fits nearly as well, and the pick would tip the
// panorama at random. Copies that the optimiser leaves a fraction of a degree apart count.
constexpr double degenerateEigenvalue = 1e-4;

bool isTranslated(const SrcPanoImage& image) {
  return image.getX() != 0.0 || image.getY() != 0.0 || image.getZ() != 0.0;
}
}  // namespace

bool StraightenPanorama::computeUprightRotation(const PanoramaData& panorama, RotationMatrix3& rotation) {
  rotation.setIdentity();
  // A level photo's second column lies in the horizontal plane; the normal of the plane that
  // fits all of them best is the up direction.
  double c[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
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
    ++k;
  }
  if (k == 0) return true;
  for (auto& row : c)
    for (double& e : row) e /= k;

  double vectors[3][3];
  double values[3];
  int order[3];
  int sweeps = 100;
  int rotations = 0;
  double epsilon = 1e-16;
  if (!symmetricEigenJacobi(3, c, vectors, values, order, sweeps, rotations, epsilon)) return false;

  if (values[order[1]] < degenerateEigenvalue) return true;

  const double* smallest = vectors[order[2]];
  Vector3D up(smallest[0], smallest[1], smallest[2]);
  up.normalize();
  double angle = std::acos(up.z);
  if (angle > M_PI / 2) {
    up = Vector3D(-up.x, -up.y, -up.z);
    angle = std::acos(up.z);
  }
  // Rotating about up x (0, 0, 1) by the angle between them; setAxisAngle turns by minus
  // its argument.
  rotation.setAxisAngle(Vector3D(up.y, -up.x, 0.0), -angle);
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
