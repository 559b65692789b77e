// Shared by the cached-image tests: a fixture that gives each test a fresh director with
// the budget it asks for, a capture of the diagnostic lines and a log of swap-file I/O.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/swap_file.h"
#include "vigra_ext/CachedFileImage.h"
#include "zeriv_utils/diagnostics.h"

namespace cache_test {

using Director = vigra::CachedFileImageDirector;
typedef vigra::RGBValue<unsigned char> RGB8;
typedef vigra::RGBValue<short> RGB16s;
typedef vigra::RGBValue<unsigned short> RGB16;

inline Director& director() { return Director::getInstance(); }

// Every system call of the swap files, with a fault to inject on demand.
class SwapIoLog {
 public:
  struct Call {
    platform::SwapOp op;
    std::uint64_t offset;
    std::size_t bytes;
  };
  using Injector = std::function<platform::SwapFault(const Call&)>;

  SwapIoLog() {
    platform::setSwapFaultHook([this](platform::SwapOp op, std::uint64_t offset, std::size_t bytes) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back({op, offset, bytes});
      return inject_ ? inject_(calls_.back()) : platform::SwapFault();
    });
  }
  ~SwapIoLog() { platform::setSwapFaultHook(nullptr); }

  void inject(Injector f) {
    std::lock_guard<std::mutex> lock(mutex_);
    inject_ = std::move(f);
  }
  std::vector<std::uint64_t> offsets(platform::SwapOp op) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint64_t> out;
    for (const Call& c : calls_)
      if (c.op == op) out.push_back(c.offset);
    return out;
  }
  std::size_t count(platform::SwapOp op) const { return offsets(op).size(); }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  Injector inject_;
};

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    director().reset();
    director().setAllocation(Director::kDefaultAllocation);
    previousDiag_ = zeriv_utils::setDiagnosticStream(&diag_);
  }
  void TearDown() override {
    zeriv_utils::setDiagnosticStream(previousDiag_);
    EXPECT_EQ(0u, director().numImages()) << "a test left images registered";
    director().reset();
    director().setAllocation(Director::kDefaultAllocation);
  }
  static void setBudget(int blocks) {
    director().setAllocation(static_cast<std::int64_t>(blocks) * Director::kBlockSize);
  }
  // The director's books: free blocks plus every image's blocks make the budget.
  template <class... Images>
  static void expectBooksBalanced(const Images&... images) {
    std::int64_t held = 0;
    ((held += images.numBlocksAllocated()), ...);
    EXPECT_EQ(director().totalBlocks(), director().availableBlocks() + held);
  }
  std::string diagnostics() const { return diag_.str(); }

 private:
  std::ostringstream diag_;
  std::ostream* previousDiag_ = nullptr;
};

// A pixel value that differs per position and type, so misplaced bytes show.
template <class T>
T patternPixel(int x, int y, int salt = 0);
template <>
inline unsigned char patternPixel<unsigned char>(int x, int y, int salt) {
  return static_cast<unsigned char>(x * 7 + y * 13 + salt);
}
template <>
inline RGB8 patternPixel<RGB8>(int x, int y, int salt) {
  return RGB8(static_cast<unsigned char>(x + salt), static_cast<unsigned char>(y),
              static_cast<unsigned char>(x ^ y));
}
template <>
inline RGB16 patternPixel<RGB16>(int x, int y, int salt) {
  return RGB16(static_cast<unsigned short>(x * 31 + salt), static_cast<unsigned short>(y * 17),
               static_cast<unsigned short>(x * y));
}
template <>
inline RGB16s patternPixel<RGB16s>(int x, int y, int salt) {
  return RGB16s(static_cast<short>(x * 31 - salt), static_cast<short>(-y * 17),
                static_cast<short>(x * y));
}

}  // namespace cache_test
