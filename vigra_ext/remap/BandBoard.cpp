#include "vigra_ext/remap/BandBoard.h"

#include <utility>

namespace vigra_ext {

BandBoard::BandBoard(const std::vector<StripeRows>& stripes, int bandRows)
    : bandRows_(bandRows < 1 ? 1 : bandRows) {
  stripes_.resize(stripes.size());
  for (std::size_t i = 0; i < stripes.size(); ++i) {
    Stripe& s = stripes_[i];
    s.rows = stripes[i];
    const int rows = stripes[i].end - stripes[i].begin;
    s.bands = rows > 0 ? (rows + bandRows_ - 1) / bandRows_ : 0;
    s.back = s.bands;
  }
}

bool BandBoard::claimOwn(int stripe, int band) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stripe& s = stripes_[static_cast<std::size_t>(stripe)];
  if (band < s.back) {
    s.front = band + 1;
    return true;
  }
  return false;
}

bool BandBoard::claimHelp(int& stripe, int& band) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Bands sampled ahead wait in memory until their stripe gets to them; a stripe holds at
  // most two per stripe of the remap.
  const int ahead = 2 * static_cast<int>(stripes_.size());
  int best = -1;
  int most = 0;
  for (std::size_t i = 0; i < stripes_.size(); ++i) {
    const int left = stripes_[i].back - stripes_[i].front;
    const int waiting = stripes_[i].bands - stripes_[i].back - stripes_[i].collected;
    if (left > most && waiting < ahead) {
      most = left;
      best = static_cast<int>(i);
    }
  }
  if (best < 0) return false;
  Stripe& s = stripes_[static_cast<std::size_t>(best)];
  stripe = best;
  band = --s.back;
  return true;
}

void BandBoard::deliver(int stripe, int band, std::shared_ptr<void> sampled,
                        std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stripes_[static_cast<std::size_t>(stripe)].delivered[band] = Delivery{std::move(sampled), error};
  }
  arrived_.notify_all();
}

std::shared_ptr<void> BandBoard::collect(int stripe, int band) {
  std::unique_lock<std::mutex> lock(mutex_);
  Stripe& s = stripes_[static_cast<std::size_t>(stripe)];
  arrived_.wait(lock, [&] { return s.delivered.count(band) != 0; });
  Delivery d = std::move(s.delivered[band]);
  s.delivered.erase(band);
  ++s.collected;
  if (d.error) std::rethrow_exception(d.error);
  return std::move(d.sampled);
}

}  // namespace vigra_ext
