// A panorama algorithm that runs long enough to report progress and to be asked to stop.
#pragma once

#include "algorithms/PanoramaAlgorithm.h"
#include "panodata/ProgressDisplay.h"

namespace ZerivBase {

class TimeConsumingPanoramaAlgorithm : public PanoramaAlgorithm {
 public:
  // The display may be null and is not owned.
  TimeConsumingPanoramaAlgorithm(PanoramaData& panorama, AppBase::ProgressDisplay* progress)
      : PanoramaAlgorithm(panorama), m_progressDisplay(progress) {}
  ~TimeConsumingPanoramaAlgorithm() override = default;

  virtual AppBase::ProgressDisplay* getProgressDisplay() const { return m_progressDisplay; }
  virtual bool hasProgressDisplay() const { return getProgressDisplay() != nullptr; }
  virtual bool isCancelled() const { return m_cancelled; }
  virtual void requestCancel() {
    m_cancelled = true;
    onCancelRequested();
  }

 protected:
  virtual void onCancelRequested() {}

  AppBase::ProgressDisplay* m_progressDisplay;
  bool m_cancelled = false;
};

}  // namespace ZerivBase
