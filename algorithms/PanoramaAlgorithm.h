// Base of the algorithms that work on a whole panorama document (centring, straightening,
// the stitchers): construct on the stack, run once, read the result.
#pragma once

#include "panodata/PanoramaData.h"

namespace ZerivBase {

class PanoramaAlgorithm {
 public:
  explicit PanoramaAlgorithm(PanoramaData& panorama) : m_panorama(panorama) {}
  virtual ~PanoramaAlgorithm() = default;
  PanoramaAlgorithm(const PanoramaAlgorithm&) = delete;
  PanoramaAlgorithm& operator=(const PanoramaAlgorithm&) = delete;

  // Whether running the algorithm changes the document.
  virtual bool changesPanorama() = 0;
  virtual bool succeeded() { return m_successful; }
  // The entry point: remembers and returns what perform answers.
  virtual bool run() {
    m_successful = perform();
    return m_successful;
  }

 protected:
  virtual bool perform() = 0;

  PanoramaData& m_panorama;
  bool m_successful = false;
};

}  // namespace ZerivBase
