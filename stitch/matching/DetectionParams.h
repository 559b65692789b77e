// What the detection step leaves for the matcher: the last detected image's lens type, the
// size of its detection image, its field of view and the scale from crop to detection image.
#pragma once

struct DetectionParams {
  int imageType = 0;   // lens type code; 2 is a circular fisheye
  int width = 0;       // detection image, pixels
  int height = 0;
  double hfov = 0.0;   // degrees
  double scale = 1.0;  // detection pixels per crop pixel
  // The crop the detection image was scaled from; 0: width and height over scale. The sizes
  // are rounded, so each axis has a scale of its own.
  int cropWidth = 0;
  int cropHeight = 0;
};
