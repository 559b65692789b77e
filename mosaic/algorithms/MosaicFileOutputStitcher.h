// The stitch job's stitcher: runs the mosaic stitchers on the document's images and writes
// their files under the prefix (which should lie in the run's private temporary folder).
#pragma once

#include "mosaic/algorithms/FileOutputStitcherAlgorithm.h"
#include "zeriv_utils/virProgress.h"

namespace ZerivBase {

class MosaicFileOutputStitcher : public FileOutputStitcherAlgorithm {
 public:
  // The receiver, when given, gets the remapping progress as a percentage; not owned.
  MosaicFileOutputStitcher(PanoramaData& panorama, AppBase::ProgressDisplay* progress, const PanoramaOptions& options,
                           const std::set<unsigned>& images, const std::string& prefix,
                           virProgress* receiver = nullptr)
      : FileOutputStitcherAlgorithm(panorama, progress, options, images, prefix), m_receiver(receiver) {}
  ~MosaicFileOutputStitcher() override { m_receiver = nullptr; }

  // True when the stitch returns; failures are exceptions and leave the success flag false.
  bool runStitcher() override;

 private:
  virProgress* m_receiver;
};

}  // namespace ZerivBase
