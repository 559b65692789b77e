// Where a picture of a placed photo lands on an equirectangular sphere of 360 x 180 degrees: the
// direction of its middle and the largest angle from there to its border, so that two photos
// whose cones cannot meet are not compared pixel by pixel.
#pragma once

#include "algorithms/PTools/Transform.h"

namespace ZerivBase {

struct SphereDirection {
  double x = 0, y = 0, z = 1;
};

// The direction of a pixel position of the sphere sphereWidth pixels wide.
SphereDirection sphereDirection(double px, double py, int sphereWidth);
double angleBetween(const SphereDirection& a, const SphereDirection& b);

struct SphereFootprint {
  SphereDirection centre;
  double reach = 0;  // radians
};

// toSphere maps the width x height picture onto the sphere.
SphereFootprint sphereFootprint(const PTools::Transform& toSphere, int width, int height, int sphereWidth);

}  // namespace ZerivBase
