#include "kjblend/RowBands.h"

#include "vigra_ext/remap/StripeRunner.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kjblend {
namespace {

std::atomic<int> g_threads{0};

// Below this much work per band a thread costs more than it saves.
constexpr std::size_t kMinBandWork = 1 << 16;

}  // namespace

int blendThreadCount() {
  const int set = g_threads.load(std::memory_order_relaxed);
  if (set > 0) return set;
  return std::max(1u, std::thread::hardware_concurrency());
}

void setBlendThreadCount(int count) { g_threads.store(std::max(0, count), std::memory_order_relaxed); }

void forRowBands(int rows, std::size_t rowWork, const std::function<void(int, int, int)>& run) {
  if (rows <= 0) return;
  const std::size_t work = std::size_t(rows) * std::max<std::size_t>(rowWork, 1);
  const int byWork = static_cast<int>(std::min<std::size_t>(work / kMinBandWork + 1, 1 << 20));
  const int bands = std::min({blendThreadCount(), rows, byWork});
  if (bands <= 1) {
    run(0, 0, rows);
    return;
  }
  vigra_ext::runStripes(bands, [&](int band) {
    const vigra_ext::StripeRows r = vigra_ext::stripeRows(rows, bands, band);
    run(band, r.begin, r.end);
  });
}

}  // namespace kjblend
