// Throughput of the block cache: sequential passes over an image four times the budget
// (every block comes from the swap file) against plain pread of the same bytes, and the
// cost of a pinned row that is already in memory, on one or several threads.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/run_temp_dir.h"
#include "platform/swap_file.h"
#include "vigra_ext/CachedFileImage.h"

namespace {

using Director = vigra::CachedFileImageDirector;
typedef vigra::RGBValue<unsigned char> RGB8;

constexpr int kBudgetBlocks = 8;
constexpr int kWidth = 2000;          // 256 rows of RGB 8-bit per block
constexpr int kHeight = 256 * 4 * kBudgetBlocks;
constexpr std::size_t kRowBytes = kWidth * sizeof(RGB8);
constexpr std::size_t kImageBytes = kRowBytes * kHeight;

// One image, filled once, whose blocks all lie in its swap file.
struct SwappedImage {
  SwappedImage() {
    Director::getInstance().reset();
    Director::getInstance().setAllocation(std::int64_t(kBudgetBlocks) * Director::kBlockSize);
    image = std::make_unique<vigra::CachedFileImage<RGB8>>(kWidth, kHeight);
    for (auto it = image->upperLeft(); it.y < kHeight; ++it.y)
      std::memset(static_cast<void*>(it.rowIterator()), it.y & 0xff, kRowBytes);
  }
  std::unique_ptr<vigra::CachedFileImage<RGB8>> image;
};

SwappedImage& swapped() {
  static SwappedImage s;
  return s;
}

void BM_CachedSequentialRead(benchmark::State& state) {
  const vigra::CachedFileImage<RGB8>& img = *swapped().image;
  for (auto _ : state) {
    unsigned sum = 0;
    for (auto it = img.upperLeft(); it.y < kHeight; ++it.y) sum += it.rowIterator()->red();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_CachedSequentialRead)->Unit(benchmark::kMillisecond);

void BM_CachedSequentialWrite(benchmark::State& state) {
  vigra::CachedFileImage<RGB8>& img = *swapped().image;
  for (auto _ : state) {
    for (auto it = img.upperLeft(); it.y < kHeight; ++it.y) it.rowIterator()->setRed(1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_CachedSequentialWrite)->Unit(benchmark::kMillisecond);

// The same bytes read block by block with plain pread from a file of the same size.
void BM_PlainPread(benchmark::State& state) {
  platform::SwapFile file = platform::SwapFile::create(platform::runTempDir(), ".bench_XXXXXX");
  const std::size_t blockBytes = 256 * kRowBytes;
  std::vector<char> buffer(blockBytes, 1);
  for (std::size_t off = 0; off < kImageBytes; off += blockBytes)
    file.writeAt(buffer.data(), blockBytes, off);
  for (auto _ : state) {
    for (std::size_t off = 0; off < kImageBytes; off += blockBytes) {
      if (::pread(file.nativeHandle(), buffer.data(), blockBytes, static_cast<off_t>(off)) !=
          static_cast<ssize_t>(blockBytes))
        throw std::runtime_error("short pread");
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond);

// A hit: the lock, the look-up and the pin, per row, with threads contending for the lock.
void BM_PinnedRowHit(benchmark::State& state) {
  static vigra::CachedFileImage<unsigned char>* mask = nullptr;
  if (state.thread_index() == 0) {
    swapped();
    mask = new vigra::CachedFileImage<unsigned char>(kWidth, 1000);  // one block, resident
  }
  unsigned sum = 0;
  int y = state.thread_index();
  for (auto _ : state) {
    auto pin = mask->pinRow(y);
    sum += pin[0];
    y = (y + 1) % 1000;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete mask;
    mask = nullptr;
  }
}
BENCHMARK(BM_PinnedRowHit)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
