// One saved stitch-parameter set: the orientation of every image and the lens values that a
// rig shares. The element names of the parameter file are the field names below.
#pragma once

#include <vector>

struct StitchPosition {
  float yaw = 0.f;
  float pitch = 0.f;
  float roll = 0.f;
};

struct StitchParam {
  std::vector<StitchPosition> positions;  // one per image, in image order
  float Alpha = 0.f, Beta = 0.f, Gamma = 0.f;
  float ShiftX = 0.f, ShiftY = 0.f;
  float ShearX = 0.f, ShearY = 0.f;
  float HFOV = 0.f, VFOV = 0.f;
  int IMAGETYPE = 0;
  int CROPLEFT = 0, CROPRIGHT = 0, CROPTOP = 0, CROPBOTTOM = 0;
  int CROPMODE = 0;
};
