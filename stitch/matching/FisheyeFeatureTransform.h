// Maps between an equidistant fisheye image and the equirectangular view centred on its
// axis in which circular fisheye images are searched for key points. Single precision
// throughout, so both sides of the pipeline agree to the last bit.
#pragma once

// Offsets from the image centre; d is pixels per radian. Both answer 1.
int fisheyeFromEquirect(float x, float y, float& u, float& v, float d);
int equirectFromFisheye(float u, float v, float& x, float& y, float d);

struct FisheyeFeatureTransform {
  // Positions in an image of width x height pixels whose width spans fov degrees.
  static void ToFisheye(double x, double y, double& u, double& v, float fov, int width,
                        int height);
  static void ToEquirect(double x, double y, double& u, double& v, float fov, int width,
                         int height);
};
