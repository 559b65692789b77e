// Runs the stripes of one remap: stripes 0 .. n-2 each on a thread started for this call,
// the last one on the calling thread. Every started thread is joined before the call returns;
// an exception of any stripe is caught, and after the join the one of the lowest stripe is
// rethrown. A thread that cannot be started has its stripe run on the calling thread.
#pragma once

#include <functional>

namespace vigra_ext {

// Rows of a stripe, counted from the top of the destination range: [begin, end).
struct StripeRows {
  int begin;
  int end;
};

// Stripe i of rows split n ways: rows / n rows each, the remainder to the last stripe.
inline StripeRows stripeRows(int rows, int stripes, int i) {
  const int chunk = rows / stripes;
  return StripeRows{i * chunk, i + 1 == stripes ? rows : (i + 1) * chunk};
}

// The number of stripes for a remap of `rows` rows with `threads` threads (at least 1 each).
inline int stripeCount(int rows, int threads) {
  if (threads < 1) threads = 1;
  return rows < threads ? (rows < 1 ? 1 : rows) : threads;
}

void runStripes(int stripes, const std::function<void(int stripe)>& run);

}  // namespace vigra_ext
