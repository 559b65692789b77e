// Pairs of pixels that show the same scene point in two aligned photos, picked where a
// brightness comparison can be trusted: away from edges, clipping, black and the frame's rim.
#pragma once

#include <cstddef>
#include <vector>

namespace ZerivBase {

class PanoramaData;

namespace Photometric {

// A small copy of one photo with its pixels as the file stores them, values 0..1.
struct SamplePicture {
  int width = 0, height = 0;
  std::vector<float> rgb;  // row by row, three floats a pixel

  const float* at(int x, int y) const { return rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x); }
};

// One scene point in two photos: each side's value and its squared radius from the lens centre
// over the half diagonal (the radius the vignetting polynomial takes).
struct OverlapSample {
  unsigned image[2] = {0, 0};
  float value[2][3] = {};
  float radius2[2] = {0, 0};
};

struct SampleRules {
  int gridColumns = 48;          // grid over each photo; its rows follow the aspect
  std::size_t perPairLimit = 200;
  float darkest = 0.03f;         // any channel below: too near black
  float brightest = 0.96f;       // any channel above: clipped
  float edgeRange = 0.06f;       // grey range over the 3x3 neighbours that counts as an edge
  double rimFraction = 0.05;     // the fisheye circle's outer rim that is left out
};

// Samples of every pair of active photos that overlap. pictures[i] may be null (no picture: the
// photo takes no part); a picture need not have the photo's size, only its proportions.
std::vector<OverlapSample> sampleOverlaps(const PanoramaData& pano,
                                          const std::vector<const SamplePicture*>& pictures,
                                          const SampleRules& rules = SampleRules());

}  // namespace Photometric
}  // namespace ZerivBase
