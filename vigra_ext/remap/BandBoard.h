// Shares the sampling of one threaded remap between its stripes. Each stripe samples and
// corrects its bands of rows in order, as alone; a thread whose stripe is done samples bands
// from the far end of the stripe with the most bands left and hands them over. The stripe's
// own thread still corrects and writes every band of it, in order, so the dither's draws and
// the result do not depend on who sampled what.
#pragma once

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "vigra_ext/remap/StripeRunner.h"

namespace vigra_ext {

class BandBoard {
 public:
  // The stripes' rows, counted from the top of the remap, cut into bands of `bandRows`.
  BandBoard(const std::vector<StripeRows>& stripes, int bandRows);

  int bandRows() const { return bandRows_; }
  StripeRows stripe(int i) const { return stripes_[static_cast<std::size_t>(i)].rows; }
  int bandCount(int i) const { return stripes_[static_cast<std::size_t>(i)].bands; }

  // The stripe's claim of its band `band` (claimed in order): true when it samples the band
  // itself, false when a helper has it (collect() then waits for it).
  bool claimOwn(int stripe, int band);

  // A helper's claim: the last unclaimed band of the stripe with the most unclaimed ones,
  // among those with room for bands sampled ahead. False when there is none.
  bool claimHelp(int& stripe, int& band);

  // The helper's result for a band it claimed: the sampled band, or the error it met.
  void deliver(int stripe, int band, std::shared_ptr<void> sampled, std::exception_ptr error);

  // Waits for a band a helper claimed; rethrows the helper's error.
  std::shared_ptr<void> collect(int stripe, int band);

 private:
  struct Delivery {
    std::shared_ptr<void> sampled;
    std::exception_ptr error;
  };
  struct Stripe {
    StripeRows rows;
    int bands = 0;
    int front = 0;  // bands [front, back) are unclaimed
    int back = 0;
    int collected = 0;  // helped bands the stripe has taken
    std::map<int, Delivery> delivered;
  };

  int bandRows_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Stripe> stripes_;
};

}  // namespace vigra_ext
