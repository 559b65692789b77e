// What a tour's viewer may know beyond the configuration the tour format fixes, written as
// js/VTdetail.js: the cube's tiles, the box the photos cover, and whether the zoom and the
// view are bounded by them (where the publish left the tour's own limits open).
#pragma once

#include <string>
#include <vector>

struct Html5PublishParams;

namespace tour_detail {

// The part of a sphere its photos cover, in the viewer's angles (pan 0 at the middle column,
// growing to the right; tilt > 0 down). panMin above panMax crosses +-180.
struct Coverage {
  bool partial = false;  // false: the whole sphere, nothing to bound
  double panMin = -180, panMax = 180, tiltMin = -90, tiltMax = 90;
};

// The box of a sphere's pixels that are not black (RGB 8-bit rows without gaps). Gaps narrower
// than a few degrees, and a margin at the poles, count as covered: a dark column of a scene
// is not the edge of the photos.
Coverage coverageOf(const unsigned char* rgb, int width, int height);

struct Detail {
  std::vector<int> levels;  // the tiles' levels (faces in pixels), finest first; none: no tiles
  std::string tilePath;     // the tiles' folder, relative to the tour's page
  int tileSize = 0;
  Coverage coverage;        // bounds the view where partial and the tour's limits are open
  bool limitZoom = false;   // the narrowest view is what the finest pictures hold
};

// The tour's limits as the publish settings leave them by default.
bool panTiltLeftOpen(const Html5PublishParams& params);
bool zoomLeftOpen(const Html5PublishParams& params);

// "var VTdetail=" and the JSON object the viewer reads.
std::string script(const Detail& detail);

}  // namespace tour_detail
