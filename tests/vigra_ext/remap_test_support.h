// Shared by the remap tests: a fake affine geometric transform, an identity photometric
// transform (or one that returns a fixed value), and a progress display that records what
// the loops report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "panodata/DoublePoint.h"
#include "panodata/ProgressDisplayMulti.h"
#include "vigra_ext/ThreadManager.h"
#include "vigra_ext/remap/RemapInstances.h"

namespace remap_test {

// source = scale * panorama + shift. Fails for panorama columns >= failFromColumn, throws
// on panorama row throwOnRow.
struct FakeAffineTransform {
  double scale = 1.0;
  double shiftX = 0.0;
  double shiftY = 0.0;
  int failFromColumn = 1 << 30;
  int throwOnRow = -1;

  bool mapImageCoordinate(double& sx, double& sy, double x, double y) const {
    if (static_cast<int>(y) == throwOnRow) throw std::runtime_error("transform failed on purpose");
    if (x >= failFromColumn) {
      sx = sy = -1.0;
      return false;
    }
    sx = scale * x + shiftX;
    sy = scale * y + shiftY;
    return true;
  }
};

// A slight scaling with a shift, so that every kernel's taps fall between the pixels.
inline FakeAffineTransform slightScaling() {
  FakeAffineTransform t;
  t.scale = 0.63;
  t.shiftX = 1.3;
  t.shiftY = 0.4;
  return t;
}

// Returns the sampled value unchanged (or `forced` when set); records the dither seeds that
// the drivers give their stripe copies.
struct IdentityPhotometric {
  bool hdr = false;
  std::optional<double> forced;
  std::shared_ptr<std::multiset<std::uint32_t>> seeds = std::make_shared<std::multiset<std::uint32_t>>();
  std::shared_ptr<std::mutex> seedsLock = std::make_shared<std::mutex>();

  bool hdrOutput() const { return hdr; }
  void setDitherSeed(std::uint32_t seed) {
    std::lock_guard<std::mutex> lock(*seedsLock);
    seeds->insert(seed);
  }
  template <class T>
  double apply(T v, const ZerivBase::DoublePoint&) const {
    return forced ? *forced : static_cast<double>(v);
  }
  template <class C>
  vigra::RGBValue<double> applyRgb(const vigra::RGBValue<C>& v, const ZerivBase::DoublePoint&) const {
    if (forced) return vigra::RGBValue<double>(*forced);
    return vigra::RGBValue<double>(v.red(), v.green(), v.blue());
  }
};

// Records every reported progress value between the push and the pop of a task.
class RecordingDisplay : public AppBase::MultiProgressDisplay {
 public:
  RecordingDisplay() : AppBase::MultiProgressDisplay(0.0, nullptr) {}
  std::vector<double> reports;
  int pushes = 0;
  int pops = 0;

 protected:
  void taskAdded() override {
    ++pushes;
    skip_ = true;
  }
  void taskRemove() override {
    ++pops;
    skip_ = true;
  }
  void updateProgressDisplay() override {
    if (skip_) {
      skip_ = false;
      return;
    }
    reports.push_back(topTask().progress);
  }

 private:
  bool skip_ = false;
};

// Sets the remap thread count for one scope.
class ThreadCountScope {
 public:
  explicit ThreadCountScope(int n) : old_(vigra_ext::ThreadManager::instance()->threadCount()) {
    vigra_ext::ThreadManager::instance()->setThreadCount(n);
  }
  ~ThreadCountScope() { vigra_ext::ThreadManager::instance()->setThreadCount(old_); }

 private:
  int old_;
};

// A grey pattern with structure in both directions.
template <class T>
vigra::BasicImage<T> greyPattern(int w, int h) {
  vigra::BasicImage<T> img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img(x, y) = static_cast<T>((x * 37 + y * 11 + x * y) % 250);
  return img;
}

template <class C>
vigra::RGBValue<C> rgbPatternPixel(int x, int y) {
  return vigra::RGBValue<C>(static_cast<C>((x * 5 + y) % 200), static_cast<C>((y * 7) % 200),
                            static_cast<C>((x * y) % 200));
}

enum : int { kCubic = 0, kSpline16, kSpline36, kSinc8, kSpline64, kBilin, kNearest, kSinc32 };

}  // namespace remap_test
