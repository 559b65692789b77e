// The camera's own marks in a placed set of photos: what lies at the same pixels of every view
// while the scene behind it changes (a burnt-in stamp, a watermark, sensor dust, a tripod, a
// lens hood's shadow). A candidate counts only where it differs from what the other photos show
// at that spot, so a clear sky or a plain wall that merely repeats is no mark.
#pragma once

#include "algorithms/photometric/OverlapSamples.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZerivBase {
class PanoramaData;
}

struct CameraMark {
  int left = 0, top = 0, right = 0, bottom = 0;  // in the pictures' frame; right, bottom exclusive
  std::size_t pixels = 0;                        // of the frame
  // The other photos showed some of the spot and differ there; else the mark was told by its own
  // structure, which no photo of a clear sky has.
  bool compared = false;
};

struct FoundMarks {
  int width = 0, height = 0;  // the pictures' frame
  std::size_t views = 0;      // photos that are not one view, compared at the same pixels
  std::vector<CameraMark> marks;
  // Per image, width x height, 1 where the photo shows a mark; empty where it shows none.
  std::vector<std::vector<std::uint8_t>> masks;
  std::size_t sceneAreas = 0;  // candidates that the other photos show alike: scene, no mark
};

// pictures[i]: a small copy of image i (null: it takes no part). Only pictures of the first one's
// size are compared; fewer than three views find nothing.
FoundMarks findCameraMarks(const ZerivBase::PanoramaData& pano,
                           const std::vector<const ZerivBase::Photometric::SamplePicture*>& pictures);
