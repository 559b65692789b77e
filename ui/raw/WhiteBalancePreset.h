// One camera white-balance preset: the channel multipliers the converter's "-r" option takes
// for a named light source of one camera, as the camera itself applies it.
#pragma once

struct WhiteBalancePreset {
  const char* make;   // camera make as the converter writes it into the TIFF
  const char* model;  // camera model, likewise
  const char* name;   // shown in the white-balance list
  int tuning;         // fine-tuning step of the preset, -9 .. 9; 0 for the plain preset
  double multipliers[4];  // red, green, blue, fourth channel
};
