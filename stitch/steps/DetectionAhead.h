// Photos examined for key points ahead of the job's detection loop, several side by side:
// photos of detection size are too small for one photo's loops to keep many threads busy,
// and most of a photo's time (decoding, shrinking, greying, hashing) is its own anyway. Each
// thread keeps one detector, and with it the detector's memory, from photo to photo; the
// detectors go when the examination is stopped. The loop still takes the photos in order and
// stores each itself, so reports, results and failures come as without it.
#pragma once

#include "stitch/steps/DetectFeatures.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class OriginalImage;

class DetectionAhead {
 public:
  DetectionAhead() = default;
  ~DetectionAhead() { Stop(); }
  DetectionAhead(const DetectionAhead&) = delete;
  DetectionAhead& operator=(const DetectionAhead&) = delete;

  // Starts examining photos in their order, up to threads of them side by side (0: half the
  // processors this process may use, all of which then detect); stops an earlier start first.
  void Start(std::vector<OriginalImage*> photos, int threads = 0);
  // What was found for photo, once it is ready; null for a photo not among those started, or
  // taken already. Rethrows what examining it threw.
  std::unique_ptr<PhotoDetection> Take(const OriginalImage* photo);
  // Lets the threads finish the photo they are at and ends them; what was not taken is
  // dropped, and with the threads their detectors.
  void Stop();

 private:
  struct Slot {
    OriginalImage* photo = nullptr;
    bool ready = false;
    std::unique_ptr<PhotoDetection> found;
    std::exception_ptr error;
  };
  void Work(int detectorThreads);

  std::mutex mutex_;
  std::condition_variable readyChanged_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
