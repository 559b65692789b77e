// Remaps every image of the set, one at a time, and hands each remapped image to the
// per-image writer of the class; the layered-TIFF remapper runs the same loop with its own
// output.
#pragma once

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>


#include "mosaic/MosaicImageTypes.h"
#include "mosaic/Stitcher.h"
#include "panodata/ProgressDisplayMulti.h"
#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace Mosaic {

namespace detail {

// Keeps a progress task pushed for one scope, also when the scope is left by an exception.
class ScopedProgressTask {
 public:
  ScopedProgressTask(AppBase::MultiProgressDisplay& progress, const AppBase::ProgressTask& task) : progress_(progress) {
    progress_.pushTask(task);
  }
  ~ScopedProgressTask() { progress_.popTask(); }
  ScopedProgressTask(const ScopedProgressTask&) = delete;
  ScopedProgressTask& operator=(const ScopedProgressTask&) = delete;

 private:
  AppBase::MultiProgressDisplay& progress_;
};

// Gives a remapped image back to its remapper when it goes out of scope.
template <class Remapper>
struct ReleaseRemapped {
  Remapper* remapper;
  void operator()(typename Remapper::Remapped* remapped) const { remapper->releaseRemapped(remapped); }
};

// "the layer of image N (photo) could not be written: reason", on one line.
std::string layerFailure(const PanoramaData& pano, unsigned imageNumber, const char* reason);

}  // namespace detail

template <class ImageType, class AlphaType>
class MultiImageRemapper : public Stitcher<ImageType, AlphaType> {
  using Base = Stitcher<ImageType, AlphaType>;

 public:
  using Remapper = typename Base::Remapper;
  using Remapped = typename Remapper::Remapped;

  MultiImageRemapper(const PanoramaData& pano, AppBase::MultiProgressDisplay& progress) : Base(pano, progress) {}
  ~MultiImageRemapper() override = default;

  // The driver loop: every image of the set, used or not, is loaded, remapped, written and
  // released before the next one. An image whose region is empty is the writer's to skip; any
  // exception leaves the stitch after the image is released, the progress task popped and the
  // output closed, a writer's failure naming the image and its photo.
  void stitch(const PanoramaOptions& options, const std::set<unsigned>& images, const std::string& basename,
              Remapper& remapper) override;

  virtual void openOutput(const PanoramaOptions& options) { (void)options; }
  // Writes one remapped image; imageCount is the number of images in the whole document.
  virtual void writeRemappedImage(Remapped& remapped, unsigned imageNumber, unsigned imageCount,
                                  const PanoramaOptions& options) = 0;
  virtual void closeOutput(const PanoramaOptions& options) { (void)options; }

 protected:
  std::string m_basename;

 private:
  // Closes the output when the loop is left by an exception; the loop's own exception is the
  // one that goes on, so a failure to close is only logged.
  class OutputCloser {
   public:
    OutputCloser(MultiImageRemapper& owner, const PanoramaOptions& options) : owner_(owner), options_(options) {}
    ~OutputCloser() {
      if (!open_) return;
      try {
        owner_.closeOutput(options_);
      } catch (const std::exception& e) {
        ZERIV_ERROR("closing the output after a failed stitch failed too: " << e.what());
      } catch (...) {
        ZERIV_ERROR("closing the output after a failed stitch failed too");
      }
    }
    void close() {
      open_ = false;
      owner_.closeOutput(options_);
    }
    OutputCloser(const OutputCloser&) = delete;
    OutputCloser& operator=(const OutputCloser&) = delete;

   private:
    MultiImageRemapper& owner_;
    const PanoramaOptions& options_;
    bool open_ = true;
  };
};

template <class ImageType, class AlphaType>
void MultiImageRemapper<ImageType, AlphaType>::stitch(const PanoramaOptions& options, const std::set<unsigned>& images,
                                                      const std::string& basename, Remapper& remapper) {
  this->prepareStitch(options, images);
  m_basename = basename;
  openOutput(options);
  OutputCloser output(*this, options);
  {
    const unsigned count = static_cast<unsigned>(this->m_images.size());
    detail::ScopedProgressTask task(this->m_progress, AppBase::ProgressTask("Remapping", "", 1.0 / count, 0.0));
    // Files are read a few images ahead: decoding runs on one thread per file, the remap on
    // all of them, and a small panorama's remap is over long before its photo is read.
    const std::vector<unsigned> order(this->m_images.begin(), this->m_images.end());
    constexpr std::size_t kReadAhead = 2;
    std::size_t i = 0;
    for (const unsigned imageNumber : order) {
      for (std::size_t next = i + 1; next <= i + kReadAhead && next < order.size(); ++next)
        remapper.prefetch(this->m_pano, order[next]);
      const vigra::Rect2D region = this->m_rois.at(i++);
      std::unique_ptr<Remapped, detail::ReleaseRemapped<Remapper>> remapped(
          remapper.loadAndRemap(this->m_pano, options, imageNumber, region, this->m_progress),
          detail::ReleaseRemapped<Remapper>{&remapper});
      if (!remapped) throw std::runtime_error("the remapper returned no image for image " + std::to_string(imageNumber));
      // A layer that is not written would leave its photo out of the panorama: whatever the
      // writer's failure (no space, no inodes, a refused image), it ends the stitch.
      try {
        writeRemappedImage(*remapped, imageNumber, this->m_pano.getImageCount(), options);
      } catch (const AppBase::ProgressCancelled&) {
        throw;
      } catch (const std::exception& e) {
        throw std::runtime_error(detail::layerFailure(this->m_pano, imageNumber, e.what()));
      }
    }
  }
  output.close();
}

#define ZERIV_MOSAIC_MULTIIMAGEREMAPPER_EXTERN_(Image, Alpha) extern template class MultiImageRemapper<Image, Alpha>;
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_MULTIIMAGEREMAPPER_EXTERN_)
#undef ZERIV_MOSAIC_MULTIIMAGEREMAPPER_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
