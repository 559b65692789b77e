#include "algorithms/basic/PanoramaCoverage.h"

#include "algorithms/PTools/Transform.h"
#include "platform/processors.h"
#include "zeriv_utils/utils.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace ZerivBase {

namespace {
constexpr int kBandRows = 10;
// Below a few bands per image the threads cost more than they save.
constexpr int kBandsPerImage = 4;
}  // namespace

PanoramaOptions coverageOptions() {
  PanoramaOptions options;
  options.setHorizontalFov(360);
  options.setProjection(2);
  options.setWidth(coverageWidth);
  options.setHeight(coverageHeight);
  return options;
}

CoverageMask geometricCoverage(const PanoramaData& panorama, const UIntSet& images) {
  CoverageMask mask(coverageWidth, coverageHeight, static_cast<unsigned char>(0));
  const PanoramaOptions options = coverageOptions();
  std::vector<SrcPanoImage> chosen;
  for (unsigned int i : images)
    if (i < panorama.getImageCount()) chosen.push_back(panorama.imageCopy(i));
  if (chosen.empty()) return mask;
  // Every pixel is a transform of its own, and the optimisation asks for the mask several
  // times: bands of rows go to threads of their own, each with its own transforms. A pixel
  // is covered by any image, so the order of the images does not matter, and one already
  // covered needs no other image's transform.
  auto band = [&](int y0, int y1) {
    for (const SrcPanoImage& image : chosen) {
      PTools::Transform toImage;
      toImage.initPanoToImage(image, options);
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < coverageWidth; ++x) {
          if (mask(x, y) != 0) continue;
          double sx = 0.0, sy = 0.0;
          if (toImage.mapImageCoordinate(sx, sy, x, y) &&
              image.isInsideCropArea(zeriv_utils::roundToNearestInt(sx), zeriv_utils::roundToNearestInt(sy)))
            mask(x, y) = 255;
        }
    }
  };
  const int threads = std::max(1, std::min({platform::processorCount(), coverageHeight / kBandRows,
                                            static_cast<int>(chosen.size()) * kBandsPerImage}));
  if (threads == 1) {
    band(0, coverageHeight);
    return mask;
  }
  std::atomic<int> next{0};
  std::vector<std::exception_ptr> errors(threads);
  auto work = [&](int t) {
    try {
      for (int y0; (y0 = next.fetch_add(kBandRows)) < coverageHeight;)
        band(y0, std::min(y0 + kBandRows, coverageHeight));
    } catch (...) {
      errors[t] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work(0);
  for (std::thread& h : helpers) h.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
  return mask;
}

}  // namespace ZerivBase
