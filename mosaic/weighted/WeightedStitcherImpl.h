// The file stitch and the blend loop of WeightedStitcher; included by its instance files and
// by callers that run the blend loop on images of their own.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <vigra/error.hxx>

#include "mosaic/BlendOrder.h"
#include "mosaic/OutputNames.h"
#include "mosaic/WeightedStitcher.h"
#include "mosaic/weighted/SingleFileOutput.h"
#include "mosaic/weighted/StitchErrorName.h"
#include "vigra_ext/blend/BlendImageIntoPanorama.h"
#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace Mosaic {

namespace detail {

// Pops the tasks pushed above a depth when a stitch is left by an exception, so the display
// the caller owns is not left with the stitch's tasks.
class ProgressDepthGuard {
 public:
  explicit ProgressDepthGuard(AppBase::MultiProgressDisplay& progress)
      : progress_(progress), depth_(progress.taskStack().size()) {}
  ~ProgressDepthGuard() {
    if (!armed_) return;
    while (progress_.taskStack().size() > depth_) progress_.popTask();
  }
  void release() { armed_ = false; }
  ProgressDepthGuard(const ProgressDepthGuard&) = delete;
  ProgressDepthGuard& operator=(const ProgressDepthGuard&) = delete;

 private:
  AppBase::MultiProgressDisplay& progress_;
  std::size_t depth_;
  bool armed_ = true;
};

// The union of two boxes, an empty box counting as nothing.
inline vigra::Rect2D unite(const vigra::Rect2D& a, const vigra::Rect2D& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return a | b;
}

}  // namespace detail

template <class ImageType, class AlphaType>
void WeightedStitcher<ImageType, AlphaType>::stitch(const PanoramaOptions& options, const std::set<unsigned>& images,
                                                    const std::string& basename, Remapper& remapper) {
  this->prepareStitch(options, images);
  const std::string base = basename;
  if (options.width == 0 || options.height == 0)
    throw vigra::PreconditionViolation("BasicImage::upperLeft(): image must have non-zero size.");
  ImageType panorama(int(options.width), int(options.height));
  AlphaType alpha(int(options.width), int(options.height));

  detail::ProgressDepthGuard progressGuard(this->m_progress);
  stitch(options, images, vigra::destImageRange(panorama), vigra::destImage(alpha), remapper);

  const std::string fileName = singleOutputFileName(base, options.getOutputExtension());
  this->m_progress.setMessage("saving result: " + getPathFileName(fileName));
  const ImageType& image = panorama;
  const AlphaType& mask = alpha;
  exportSingleFile(image, mask, fileName, options, iccProfile);
  this->m_progress.popTask();
  progressGuard.release();
}

template <class ImageType, class AlphaType>
template <class PanoIterator, class PanoAccessor, class AlphaIterator, class AlphaAccessor>
void WeightedStitcher<ImageType, AlphaType>::stitch(const PanoramaOptions& options, const std::set<unsigned>& images,
                                                    vigra::triple<PanoIterator, PanoIterator, PanoAccessor> pano,
                                                    std::pair<AlphaIterator, AlphaAccessor> alpha,
                                                    Remapper& remapper) {
  std::vector<unsigned> order;
  estimateBlendOrder(this->m_pano, options, images, order);
  const unsigned count = static_cast<unsigned>(order.size());
  this->m_progress.pushTask(AppBase::ProgressTask("Stitching", "", 1.0 / double(count), 0.0));

  // The region of an image is the entry at its place in the stored set.
  const auto regionOf = [this](unsigned imageNumber) {
    std::size_t i = 0;
    for (auto it = this->m_images.begin(); it != this->m_images.end(); ++it, ++i)
      if (*it == imageNumber) return this->m_rois.at(i);
    throw std::logic_error("image " + std::to_string(imageNumber) + " is not in the stitch's image set");
  };

  using Remapped = typename Remapper::Remapped;
  const auto release = [&remapper](Remapped* r) { remapper.releaseRemapped(r); };
  vigra::Rect2D content;
  for (const unsigned imageNumber : order) {
    std::unique_ptr<Remapped, decltype(release)> remapped(
        remapper.loadAndRemap(this->m_pano, options, imageNumber, regionOf(imageNumber), this->m_progress), release);
    if (!remapped) throw std::runtime_error("the remapper returned no image for image " + std::to_string(imageNumber));
    if (iccProfile.size() == 0) iccProfile = remapped->iccProfile;
    this->m_progress.setMessage("blending");
    try {
      vigra_ext::blendImageIntoPanorama(*remapped, pano, alpha, content, this->m_progress);
      content = detail::unite(content, remapped->roi());
    } catch (const vigra::PreconditionViolation& e) {
      zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, "zeriv/mosaic/Stitcher", 664,
                                   stitcherInstanceName(__PRETTY_FUNCTION__),
                                   "exception during stitching" + singleLineText(e.what()));
    }
  }
}

}  // namespace Mosaic
}  // namespace ZerivBase

// The file stitch and the blend loop over the stitcher's own full-size images.
#define ZERIV_MOSAIC_WEIGHTED_INSTANTIATE(Image, Alpha)                                                       \
  template void ::ZerivBase::Mosaic::WeightedStitcher<Image, Alpha>::stitch(                                  \
      const ::ZerivBase::PanoramaOptions&, const std::set<unsigned>&, const std::string&,                     \
      ::ZerivBase::Mosaic::WeightedStitcher<Image, Alpha>::Remapper&);
