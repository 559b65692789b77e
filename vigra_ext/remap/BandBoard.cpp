#include "vigra_ext/remap/BandBoard.h"

#include <algorithm>
#include <utility>

namespace vigra_ext {

BandBoard::BandBoard(const std::vector<int>& bands, int ahead) : ahead_(std::max(1, ahead)) {
  stripes_.resize(bands.size());
  for (std::size_t i = 0; i < bands.size(); ++i) {
    stripes_[i].bands = std::max(0, bands[i]);
    stripes_[i].end = stripes_[i].bands;
  }
}

int BandBoard::aheadClaims() const {
  int n = 0;
  for (const Stripe& s : stripes_) n += std::max(0, std::min(s.nextClaim, s.end) - s.nextCorrect - 1);
  return n;
}

bool BandBoard::claimable(const Stripe& s) const {
  if (s.nextClaim >= s.end) return false;
  return s.nextClaim == s.nextCorrect || aheadClaims() < ahead_;
}

bool BandBoard::claim(int home, int& stripe, int& band) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    int best = -1;
    if (home >= 0 && home < stripes() && claimable(stripes_[static_cast<std::size_t>(home)])) {
      best = home;
    } else {
      // A stripe whose next band is also its next to correct first (its band is written at
      // once: its own thread has not got to it), then the one with the most bands left.
      bool bestAtFront = false;
      int bestLeft = 0;
      for (int i = 0; i < stripes(); ++i) {
        const Stripe& s = stripes_[static_cast<std::size_t>(i)];
        if (!claimable(s)) continue;
        const bool atFront = s.nextClaim == s.nextCorrect;
        const int left = s.end - s.nextClaim;
        if (best < 0 || (atFront && !bestAtFront) || (atFront == bestAtFront && left > bestLeft)) {
          best = i;
          bestAtFront = atFront;
          bestLeft = left;
        }
      }
    }
    if (best >= 0) {
      stripe = best;
      band = stripes_[static_cast<std::size_t>(best)].nextClaim++;
      return true;
    }
    const bool left = std::any_of(stripes_.begin(), stripes_.end(),
                                  [](const Stripe& s) { return s.nextClaim < s.end; });
    if (!left) return false;
    // Only bands beyond the cap are left: wait for a stripe to correct its next band.
    changed_.wait(lock);
  }
}

bool BandBoard::deliver(int stripe, int band, std::shared_ptr<void> sampled) {
  std::shared_ptr<void> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  Stripe& s = stripes_[static_cast<std::size_t>(stripe)];
  if (band >= s.end) {
    // The stripe failed before this band; it is freed once the lock is given up.
    dropped = std::move(sampled);
    return false;
  }
  if (band == s.nextCorrect && !s.correcting) {
    s.correcting = true;
    return true;
  }
  try {
    s.waiting[band] = std::move(sampled);
  } catch (...) {
    // A band that cannot wait is lost: its stripe ends before it, as on a failed sample.
    s.error = std::current_exception();
    stopAt(s, band);
    changed_.notify_all();
  }
  return false;
}

std::shared_ptr<void> BandBoard::corrected(int stripe, int& band) {
  std::shared_ptr<void> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Stripe& s = stripes_[static_cast<std::size_t>(stripe)];
    s.nextCorrect = band + 1;
    const auto it = s.waiting.find(s.nextCorrect);
    if (s.nextCorrect < s.end && it != s.waiting.end()) {
      band = s.nextCorrect;
      next = std::move(it->second);
      s.waiting.erase(it);
    } else {
      s.correcting = false;
    }
  }
  changed_.notify_all();
  return next;
}

void BandBoard::stopAt(Stripe& s, int band) {
  s.end = std::min(s.end, band);
  s.waiting.erase(s.waiting.lower_bound(s.end), s.waiting.end());
}

void BandBoard::fail(int stripe, int band, std::exception_ptr error, bool correcting) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Stripe& s = stripes_[static_cast<std::size_t>(stripe)];
    // A stripe alone stops at its first failure in row order.
    if (band < s.end) {
      s.error = std::move(error);
      stopAt(s, band);
    }
    if (correcting) s.correcting = false;
  }
  changed_.notify_all();
}

void BandBoard::abandon(std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!abandoned_) abandoned_ = std::move(error);
    // Bands claimed already are still corrected in order; no new ones are claimed.
    for (Stripe& s : stripes_) stopAt(s, s.nextClaim);
  }
  changed_.notify_all();
}

std::exception_ptr BandBoard::error() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Stripe& s : stripes_)
    if (s.error) return s.error;
  return abandoned_;
}

}  // namespace vigra_ext
