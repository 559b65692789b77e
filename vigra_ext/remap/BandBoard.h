// Hands out the work of one remap, cut into bands of rows, to whichever thread is free. A
// band is sampled (a pure read) by any thread, in any order; each stripe's bands are then
// corrected and written strictly in order, because the stripe's dither draws follow its
// pixel order. Whoever samples the band a stripe needs next corrects it at once, and goes on
// with the stripe's following bands that others sampled meanwhile; other bands wait on the
// board. So neither sampling nor correction waits for a particular thread, and the result
// does not depend on who did what.
//
// Bands are claimed in order within a stripe. How many may be sampled beyond the one each
// stripe needs next is capped over the whole remap, which bounds the memory of waiting bands.
#pragma once

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vigra_ext {

class BandBoard {
 public:
  // bands[i]: the number of bands of stripe i. `ahead`: how many bands, over all stripes, may
  // be claimed beyond the band that their stripe corrects next (at least 1).
  BandBoard(const std::vector<int>& bands, int ahead);

  // The next band for a thread whose own stripe is `home`: the next of that stripe while it
  // has bands left, else the next of another stripe, preferring one whose next band is also
  // the next to correct, then the one with the most bands left. Waits while bands are left
  // but all of them lie beyond the cap; false once no band is left to claim.
  bool claim(int home, int& stripe, int& band);

  // A claimed band, sampled. True: the caller corrects it now and holds the stripe's
  // correction until corrected() or fail() gives it up. False: the board keeps the band for
  // the thread that corrects the stripe (or drops it when the stripe has failed before it).
  bool deliver(int stripe, int band, std::shared_ptr<void> sampled);

  // After the caller corrected `band` of `stripe`: the stripe's next band when it is waiting
  // (`band` is set to it; the caller corrects it too), else null and the stripe's correction
  // is given up.
  std::shared_ptr<void> corrected(int stripe, int& band);

  // A failure while sampling or correcting `band` of `stripe` (correcting: the caller held
  // the stripe's correction). The stripe ends before its first failed band, as it would
  // alone: its later bands are neither claimed nor corrected. The other stripes go on.
  void fail(int stripe, int band, std::exception_ptr error, bool correcting);

  // A failure that ends the whole remap (the caller's progress display refused): no more
  // bands are claimed.
  void abandon(std::exception_ptr error);

  // The failure of the lowest stripe that failed, else the one that ended the remap, or null.
  std::exception_ptr error();

  int stripes() const { return static_cast<int>(stripes_.size()); }

 private:
  struct Stripe {
    int bands = 0;
    int end = 0;         // bands [end, bands) are not done: the stripe failed at `end`
    int nextClaim = 0;   // bands are claimed in order
    int nextCorrect = 0;
    bool correcting = false;
    std::map<int, std::shared_ptr<void>> waiting;  // sampled, not yet corrected
    std::exception_ptr error;
  };

  bool claimable(const Stripe& s) const;
  int aheadClaims() const;
  // Called with the lock held.
  void stopAt(Stripe& s, int band);

  int ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Stripe> stripes_;
  std::exception_ptr abandoned_;
};

}  // namespace vigra_ext
