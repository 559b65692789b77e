#include "stitch/steps/DetectionAhead.h"

#include "photos/OriginalImage.h"
#include "platform/free_heap.h"
#include "platform/processors.h"
#include "stitch/zsift/SiftDetector.h"

#include <algorithm>
#include <utility>

namespace {
constexpr std::size_t kThreadBudget = std::size_t(128) << 20;
}  // namespace

void DetectionAhead::Start(std::vector<OriginalImage*> photos, int threads) {
  Stop();
  if (photos.empty()) return;
  const int processors = threads > 0 ? threads : platform::processorCount();
  // Each thread holds a copy of its photo's crop, the shrunk grey picture and a detector with
  // a dozen images of it: a budget keeps a job of many or large photos on many processors
  // from growing its peak for a small gain.
  std::size_t threadBytes = 1;
  for (const OriginalImage* photo : photos) {
    DetectionGeometry g;
    if (!ComputeDetectionGeometry(photo->getImageType(), photo->getCropInfo(), photo->getWidth(),
                                  photo->getHeight(), g))
      continue;
    const std::size_t crop = std::size_t(3) * g.width * g.height;
    const std::size_t grey = std::size_t(3) * g.detectWidth * g.detectHeight;
    threadBytes = std::max(threadBytes, crop + 2 * grey +
                                            zsift::SiftDetector::WorkBytes(g.detectHeight, g.detectWidth));
  }
  const int affordable = static_cast<int>(std::max<std::size_t>(1, kThreadBudget / threadBytes));
  // Unasked, photos go two threads each: that detects them about as fast as one thread each
  // on twice as many at once, for half the detectors' memory.
  const int most = threads > 0 ? threads : std::max(1, processors / 2);
  const int side = std::max(1, std::min({most, affordable, static_cast<int>(photos.size())}));
  // Processors left over when there are fewer photos than processors share each photo.
  const int perPhoto = std::max(1, processors / side);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.clear();
    for (OriginalImage* photo : photos) slots_.push_back(Slot{photo, false, nullptr, nullptr});
    next_ = 0;
    stopping_ = false;
  }
  for (int i = 0; i < side; ++i) threads_.emplace_back([this, perPhoto] { Work(perPhoto); });
}

void DetectionAhead::Work(int detectorThreads) {
  zsift::SiftDetector detector(detectorThreads);
  for (;;) {
    std::size_t index = 0;
    OriginalImage* photo = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || next_ >= slots_.size()) return;
      index = next_++;
      photo = slots_[index].photo;
    }
    std::unique_ptr<PhotoDetection> found;
    std::exception_ptr error;
    try {
      found = std::make_unique<PhotoDetection>(ExaminePhoto(*photo, &detector));
      // The photo's copies (crop, grey picture) went back to this thread's heap, which would
      // keep their pages beside every other thread's while the key points of all photos grow.
      platform::releaseFreeHeap();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[index].found = std::move(found);
      slots_[index].error = error;
      slots_[index].ready = true;
    }
    readyChanged_.notify_all();
  }
}

std::unique_ptr<PhotoDetection> DetectionAhead::Take(const OriginalImage* photo) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto slot = std::find_if(slots_.begin(), slots_.end(),
                           [photo](const Slot& s) { return s.photo == photo; });
  if (slot == slots_.end()) return nullptr;
  const std::size_t index = static_cast<std::size_t>(slot - slots_.begin());
  // A photo no thread will reach (after a stop) is not waited for.
  readyChanged_.wait(lock, [&] { return slots_[index].ready || (stopping_ && index >= next_); });
  Slot& s = slots_[index];
  if (!s.ready) return nullptr;
  s.photo = nullptr;
  if (s.error) std::rethrow_exception(std::exchange(s.error, nullptr));
  return std::move(s.found);
}

void DetectionAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  readyChanged_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  slots_.clear();
  next_ = 0;
}
