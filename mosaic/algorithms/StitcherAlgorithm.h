// A stitch of an image set of a document under its own copy of the output options.
#pragma once

#include <set>

#include "mosaic/algorithms/TimeConsumingPanoramaAlgorithm.h"
#include "panodata/PanoramaOptions.h"

namespace ZerivBase {

class StitcherAlgorithm : public TimeConsumingPanoramaAlgorithm {
 public:
  StitcherAlgorithm(PanoramaData& panorama, AppBase::ProgressDisplay* progress, const PanoramaOptions& options,
                    const std::set<unsigned>& images)
      : TimeConsumingPanoramaAlgorithm(panorama, progress), m_options(options), m_images(images) {}
  ~StitcherAlgorithm() override = default;

  // A stitch leaves the document as it is.
  bool changesPanorama() override { return false; }

 protected:
  bool perform() override { return runStitcher(); }
  virtual bool runStitcher() = 0;

  PanoramaOptions m_options;
  std::set<unsigned> m_images;
};

}  // namespace ZerivBase
