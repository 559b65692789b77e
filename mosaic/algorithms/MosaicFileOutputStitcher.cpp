/*
 * Runs one stitch job, joining its progress display and receiver in an adaptor that lives until
 * stitchPanorama returns or throws.
 */
#include "mosaic/algorithms/MosaicFileOutputStitcher.h"

#include <memory>

#include "mosaic/StitchPanorama.h"
#include "panodata/ProgressDisplayMulti.h"

namespace ZerivBase {

bool MosaicFileOutputStitcher::runStitcher() {
  const std::unique_ptr<AppBase::MultiProgressDisplay> display = AppBase::newAdaptor(getProgressDisplay(), m_receiver);
  Mosaic::stitchPanorama(m_panorama, m_options, *display, m_prefix, m_images);
  return true;
}

}  // namespace ZerivBase
