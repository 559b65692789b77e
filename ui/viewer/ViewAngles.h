// A view direction and field of view of the panorama viewer, in degrees.
#pragma once

struct ViewAngles {
  double yaw = 0;    // grows to the right; 0 is the middle column of a spherical image
  double pitch = 0;  // positive looks down
  double fov = 0;    // vertical field of view
};

// Yaw a + b wrapped once into [0, 360]; pitch and fov added.
ViewAngles AddViewAngles(const ViewAngles& a, const ViewAngles& b);

// Yaw brought once into range the same way: above 360 minus 360, below 0 plus 360.
double WrapYawOnce(double yaw);
