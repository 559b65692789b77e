/*
 * Each sphere is worked out as a height and doubled for the width, so a result is either exactly
 * 2:1 or, when nothing is placed, {0, 0}.
 */
#include "stitch/jobs/PanoramaSize.h"

#include "panodata/Panorama.h"
#include "settings/SavePanoConf.h"
#include "stitch/PanoramaSizes.h"
#include "stitch/steps/StitchDocument.h"

#include <algorithm>

namespace pano_size {

int notAboveFull(int proposed, int full) {
  // A full height of 1 to 19 is ignored like an unknown 0.
  return full >= kMinHeight ? std::min(proposed, full) : proposed;
}

SphereSize proposedSphere(const SavePanoConf& conf, int fullHeight) {
  int height = conf.SaveHeight;
  if (height < kMinHeight) height = kInvalidReplacement;
  // A saved 30000 is capped to 20000, and a full height of 8000 then gives 16000 x 8000.
  height = notAboveFull(std::min(height, kMaxSphereHeight), fullHeight);
  return {2 * height, height};
}

SphereSize fullSphere(StitchDocument& document) {
  const ZerivBase::Panorama* pano = document.Available() ? document.GetPanorama() : nullptr;
  if (!pano) return {};
  // The size the save dialog offers as the full size, beyond the usual limit as it does.
  const PanoramaSizes sizes = ComputePanoramaSizes(*pano);
  if (sizes.fullHeight <= 0) return {};
  const int height = std::max(sizes.fullHeight, kMinHeight);
  return {2 * height, height};
}

bool isSphereWidth(long long width) {
  // Even widths from 40 to 40000 pass.
  return width >= 2 * kMinHeight && width <= 2LL * kMaxSphereHeight && width % 2 == 0;
}

}  // namespace pano_size
