// The reducing stitch and reduceImages of ReduceStitcher; included by its instance files, the
// tests and the benchmark.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vigra/error.hxx>

#include "mosaic/MultiImageRemapper.h"
#include "mosaic/ReduceStitcher.h"
#include "mosaic/weighted/SingleFileOutput.h"
#include "vigra_ext/impex/SampleConversion.h"

namespace ZerivBase {
namespace Mosaic {

namespace detail {

// A merged value stored as a panorama pixel: integer components rounded half away from zero
// and clamped to the type's range, real ones unchanged.
template <class Pixel, class Value>
Pixel toPanoramaPixel(const Value& value) {
  using Dest = vigra_ext::PixelBands<Pixel>;
  using Src = vigra_ext::PixelBands<Value>;
  Pixel p;
  // The loop runs over the bands of the destination, so Value needs at least as many.
  for (int b = 0; b < Dest::count; ++b)
    Dest::set(p, b, vigra_ext::convertSample<typename Dest::component_type>(Src::get(value, b)));
  return p;
}

// Hands every remapped image back, in the order they were made, on every way out.
template <class Remapper>
class RemappedList {
 public:
  using Remapped = typename Remapper::Remapped;
  // Keeps a reference, so the remapper has to outlive the list.
  explicit RemappedList(Remapper& remapper) : remapper_(remapper) {}
  ~RemappedList() { releaseAll(); }
  // Takes over the image even when it fails: if the vector cannot grow, the image goes back to the
  // remapper before the exception travels on, so a caller never releases it itself.
  void add(Remapped* r) {
    try {
      images_.push_back(r);
    } catch (...) {
      remapper_.releaseRemapped(r);
      throw;
    }
  }
  const std::vector<Remapped*>& images() const { return images_; }
  // Clearing the list makes a second call harmless, which matters because the destructor calls
  // this again after an explicit release.
  void releaseAll() {
    for (Remapped* r : images_) remapper_.releaseRemapped(r);
    images_.clear();
  }
  // A copy would hand the same images back twice.
  RemappedList(const RemappedList&) = delete;
  RemappedList& operator=(const RemappedList&) = delete;

 private:
  Remapper& remapper_;
  std::vector<Remapped*> images_;
};

}  // namespace detail

template <class ImageType, class AlphaType>
template <class Functor>
void ReduceStitcher<ImageType, AlphaType>::stitch(const PanoramaOptions& options, const std::set<unsigned>& images,
                                                  const std::string& basename, Remapper& remapper,
                                                  Functor& reduce) {
  this->prepareStitch(options, images);
  const std::string base = basename;
  // Checked before the images are allocated, so an empty canvas ends in an exception and no file.
  if (options.width == 0 || options.height == 0)
    throw vigra::PreconditionViolation("BasicImage::upperLeft(): image must have non-zero size.");
  ImageType panorama(int(options.width), int(options.height));
  AlphaType alpha(int(options.width), int(options.height));
  // Besides filling both images this sets iccProfile, which the export below reads, so the order
  // of the two matters.
  reduceImages(options, images, vigra::destImageRange(panorama), vigra::destImage(alpha), remapper, reduce);

  const std::string fileName = singleOutputFileName(base, options.getOutputExtension());
  const ImageType& image = panorama;
  const AlphaType& mask = alpha;
  exportSingleFile(image, mask, fileName, options, iccProfile);
}

template <class ImageType, class AlphaType>
template <class PanoIterator, class PanoAccessor, class AlphaIterator, class AlphaAccessor, class Functor>
void ReduceStitcher<ImageType, AlphaType>::reduceImages(const PanoramaOptions& options,
                                                        const std::set<unsigned>& images,
                                                        vigra::triple<PanoIterator, PanoIterator, PanoAccessor> pano,
                                                        std::pair<AlphaIterator, AlphaAccessor> alpha,
                                                        Remapper& remapper, Functor& reduce) {
  // Repeated here because this method can also be called directly, without the file stitch; the
  // loops below rely on m_images and m_rois being set for these arguments.
  this->prepareStitch(options, images);
  using Pixel = typename PanoAccessor::value_type;
  // Every image stays loaded until the last row is done, since a pixel's reduction needs the
  // samples of all images at once. Memory use therefore grows with the number of images.
  detail::RemappedList<Remapper> remapped(remapper);
  {
    const unsigned count = static_cast<unsigned>(this->m_images.size());
    detail::ScopedProgressTask task(this->m_progress, AppBase::ProgressTask("Stitching", "", 1.0 / count, 0.0));
    std::size_t i = 0;
    for (const unsigned imageNumber : this->m_images) {
      // The regions are stored in the iteration order of m_images, so i has to advance once per
      // image, whatever happens to the image; at() throws if there are fewer regions than images.
      auto* r = remapper.loadAndRemap(this->m_pano, options, imageNumber, this->m_rois.at(i++), this->m_progress);
      if (r == nullptr)
        throw std::runtime_error("the remapper returned no image for image " + std::to_string(imageNumber));
      remapped.add(r);
      // The first non-empty profile wins, and one already set before the call is kept.
      if (iccProfile.size() == 0) iccProfile = r->iccProfile;
    }

    const int width = pano.second.x - pano.first.x;
    const int height = pano.second.y - pano.first.y;
    // The images whose region holds the current row, with traversers that address panorama
    // pixels (the cached ones fetch each row through the block cache).
    using Remapped = typename Remapper::Remapped;
    // The traverser types differ between plain and cached images, so they are taken from what the
    // const accessors return.
    struct Cover {
      int left, right;
      decltype(std::declval<const Remapped&>().maskUpperLeft()) mask;
      decltype(std::declval<const Remapped&>().imageUpperLeft()) image;
    };
    std::vector<Cover> row;
    PanoIterator panoRow = pano.first;
    AlphaIterator alphaRow = alpha.first;
    // Rows and columns count from 0 and are compared with regions in panorama coordinates, so
    // pano.first has to address the panorama's origin.
    for (int y = 0; y < height; ++y, ++panoRow.y, ++alphaRow.y) {
      row.clear();
      for (const Remapped* r : remapped.images()) {
        const vigra::Rect2D& roi = r->roi();
        // The bottom edge is exclusive: a region with top 10 and bottom 20 takes part in rows 10
        // to 19. Choosing the images once per row spares this test at each pixel.
        if (!roi.isEmpty() && roi.top() <= y && y < roi.bottom())
          row.push_back(Cover{roi.left(), roi.right(), r->maskUpperLeft(), r->imageUpperLeft()});
      }
      auto p = panoRow.rowIterator();
      auto a = alphaRow.rowIterator();
      for (int x = 0; x < width; ++x, ++p, ++a) {
        reduce.reset();
        bool covered = false;
        for (const Cover& c : row) {
          if (x < c.left || x >= c.right) continue;
          const unsigned char m = c.mask(x, y);
          // A zero mask means the image has no sample here; the accumulator expects masks from 1
          // up.
          if (m == 0) continue;
          covered = true;
          reduce.accumulate(c.image(x, y), m);
        }
        // Also written where nothing was accumulated. A freshly reset HdrMergeAccumulator has
        // marks 0 and 1 and no weight, so it returns its zero sum and the pixel turns black.
        pano.third.set(detail::toPanoramaPixel<Pixel>(reduce.result()), p);
        // The alpha tells covered from uncovered only; a pixel whose samples all had mask 255, and
        // so zero weight, still counts as covered.
        alpha.second.set(static_cast<unsigned char>(covered ? 255 : 0), a);
      }
    }
  }
  // The traversers in row are gone by now, so nothing points into the images any more. Releasing
  // here and not in the destructor lets an exception from the remapper reach the caller, where one
  // leaving a destructor would end the program.
  remapped.releaseAll();
}

}  // namespace Mosaic
}  // namespace ZerivBase
