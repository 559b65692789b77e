// Small builders shared by the document tests.
#pragma once

#include <string>
#include <vector>

#include "panodata/ImageVariableGroup.h"
#include "panodata/Panorama.h"

namespace testing_panodata {

// An image with a recognisable file name, size and yaw.
inline ZerivBase::SrcPanoImage photo(const std::string& name, double yaw = 0.0) {
  ZerivBase::SrcPanoImage img;
  img.setFilename(name);
  img.setSize(vigra::Size2D(400, 300));
  img.setYaw(yaw);
  return img;
}

// A document of n images named "p0", "p1", ... with yaw 10 i.
inline void fill(ZerivBase::Panorama& pano, unsigned int n) {
  for (unsigned int i = 0; i < n; ++i) pano.appendImage(photo("p" + std::to_string(i), 10.0 * i));
}

inline ZerivBase::ControlPoint point(unsigned int a, unsigned int b, double x = 1, int mode = 0) {
  return ZerivBase::ControlPoint(a, x, 2, b, 3, 4, mode);
}

// Records what finishChanges tells it.
class RecordingObserver : public ZerivBase::PanoramaObserver {
 public:
  void onPanoramaChanged(ZerivBase::PanoramaData&) override { calls.push_back("panorama"); }
  void onImagesChanged(ZerivBase::PanoramaData&, const ZerivBase::UIntSet& changed) override {
    calls.push_back("images");
    lastChanged = changed;
  }
  std::vector<std::string> calls;
  ZerivBase::UIntSet lastChanged;
};

}  // namespace testing_panodata
