// A stitcher algorithm whose output files are named from a prefix.
#pragma once

#include <string>

#include "mosaic/algorithms/StitcherAlgorithm.h"

namespace ZerivBase {

class FileOutputStitcherAlgorithm : public StitcherAlgorithm {
 public:
  FileOutputStitcherAlgorithm(PanoramaData& panorama, AppBase::ProgressDisplay* progress,
                              const PanoramaOptions& options, const std::set<unsigned>& images,
                              const std::string& prefix)
      : StitcherAlgorithm(panorama, progress, options, images), m_prefix(prefix) {}
  ~FileOutputStitcherAlgorithm() override = default;

 protected:
  std::string m_prefix;
};

}  // namespace ZerivBase
