#include "mosaic/BlendOrder.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "mosaic/RemappedPanoImage.h"

namespace ZerivBase {
namespace Mosaic {

namespace {

using Probe = RemappedPanoImage<vigra::BasicImage<vigra::RGBValue<unsigned char>>, vigra::BasicImage<unsigned char>>;

constexpr unsigned miniatureWidth = 400;

unsigned overlap(const vigra::BasicImage<unsigned char>& a, const vigra::BasicImage<unsigned char>& b) {
  unsigned count = 0;
  auto ia = a.begin();
  for (auto ib = b.begin(); ia != a.end() && ib != b.end(); ++ia, ++ib)
    if (*ia != 0 && *ib != 0) ++count;
  return count;
}

}  // namespace

void estimateBlendOrder(const PanoramaData& pano, const PanoramaOptions& options, std::set<unsigned> images,
                        std::vector<unsigned>& order) {
  if (images.empty()) throw std::runtime_error("no images to stitch");
  PanoramaOptions mini(options);
  panoramaOutputArea(mini);  // refuses a panorama without pixels before it is scaled
  mini.setWidth(miniatureWidth, true);
  const vigra::Rect2D canvas(0, 0, static_cast<int>(mini.width), static_cast<int>(mini.height));

  std::map<unsigned, std::unique_ptr<Probe>> probes;
  for (unsigned image : images) {
    auto probe = std::make_unique<Probe>();
    probe->setupForImage(pano.imageCopy(image), mini, canvas);
    probe->computeGeometricAlpha();
    probes.emplace(image, std::move(probe));
  }

  // The overlaps with the first image's footprint never change, so one count per image is
  // enough: a stable sort by decreasing overlap keeps equal ones in ascending number and puts
  // the first image (whose overlap is its whole footprint) in front.
  const vigra::BasicImage<unsigned char>& reference = probes.begin()->second->m_mask;
  std::vector<std::pair<unsigned, unsigned>> counts;  // (image, overlap), ascending image
  for (const auto& entry : probes) counts.emplace_back(entry.first, overlap(entry.second->m_mask, reference));
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& entry : counts) order.push_back(entry.first);
}

}  // namespace Mosaic
}  // namespace ZerivBase
