// The members of FileRemapper; included by the instance files only.
#pragma once

#include <memory>
#include <string>

#include <vigra/imageinfo.hxx>

#include "mosaic/FileRemapper.h"
#include "mosaic/FlatfieldCorrection.h"
#include "mosaic/OutputNames.h"
#include "mosaic/SourceImport.h"
#include "vigra_ext/impex/SourceDecoder.h"

namespace ZerivBase {
namespace Mosaic {

// Decodes a source file into pixels, an optional alpha band and an ICC profile, then corrects and
// remaps them into a region of the panorama. prefetch starts readSource on another thread and
// keeps its future in reads_ under the image number; loadAndRemap takes that future out, or reads
// the file itself, and hands the buffers to remapSourceImage. The reading thread works on its own
// copy of the file name and the Source it returns, so reads_ has no lock, and prefetch and
// loadAndRemap must not run at the same time on one remapper.
template <class ImageType, class AlphaType, class RemapImage, class RemapAlpha>
void remapSourceImage(ImageType& source, const AlphaType& alpha, const vigra::BasicImage<float>& flatfield,
                      const SrcPanoImage& description, const PanoramaOptions& options, vigra::Rect2D outputRegion,
                      RemappedPanoImage<RemapImage, RemapAlpha>& remapped, AppBase::MultiProgressDisplay& progress) {
  const std::string name = getPathFileName(description.getFilename());
  progress.setMessage("remapping " + name);
  remapped.configure(description, options, outputRegion);
  // The gain is applied in place, so source is changed for good and must not be passed in again
  // with the same flat field. A width of 0 means there is none.
  if (flatfield.width() > 0) applyFlatfieldGain(source, flatfieldGain(flatfield, source.width(), source.height(), name));
  const ImageType& src = source;
  if (alpha.width() > 0)
    remapped.remapImage(vigra::srcImageRange(src), vigra::srcImage(alpha), options.interpolator, progress);
  else
    remapped.remapImage(vigra::srcImageRange(src), options.interpolator, progress);
}

template <class ImageType, class AlphaType>
std::unique_ptr<typename FileRemapper<ImageType, AlphaType>::Source> FileRemapper<ImageType, AlphaType>::readSource(
    const std::string& fileName) {
  // One decoder from the header to the last row: the file is opened once, and never mapped.
  const std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(fileName);
  const int width = static_cast<int>(decoder->getWidth());
  const int height = static_cast<int>(decoder->getHeight());
  // No padding for the graphics card: the remap always runs on the processor, and the
  // remapped image checks the source against the description's own width.
  auto read = std::make_unique<Source>(width, height);
  read->fileName = fileName;
  read->iccProfile = decoder->getICCProfile();
  // Without an extra band alpha keeps width 0, which is how remapSourceImage later chooses the
  // remap without alpha.
  if (decoder->getNumExtraBands() > 0) read->alpha.resize(width, height, 0);
  importSourcePixels(*decoder, read->pixels, read->alpha);
  return read;
}

template <class ImageType, class AlphaType>
void FileRemapper<ImageType, AlphaType>::prefetch(const PanoramaData& pano, unsigned imageNumber) {
  if (reads_.count(imageNumber)) return;
  // The name is taken here: the document is read on the stitching thread only.
  std::string fileName = pano.imageAt(imageNumber).getFilename();
  // The future has to be stored: one from std::async waits in its destructor, so dropping it here
  // would block until the file is read.
  reads_.emplace(imageNumber, std::async(std::launch::async, [fileName = std::move(fileName)] {
    return readSource(fileName);
  }));
}

template <class ImageType, class AlphaType>
typename FileRemapper<ImageType, AlphaType>::Remapped* FileRemapper<ImageType, AlphaType>::loadAndRemap(
    const PanoramaData& pano, const PanoramaOptions& options, unsigned imageNumber, vigra::Rect2D outputRegion,
    AppBase::MultiProgressDisplay& progress) {
  lastRemapped = nullptr;
  const SrcPanoImage& description = pano.imageAt(imageNumber);
  auto remapped = std::make_unique<Remapped>();
  const std::string fileName = description.getFilename();
  const std::string name = getPathFileName(fileName);
  progress.setMessage("loading " + name);
  std::unique_ptr<Source> read;
  const auto pending = reads_.find(imageNumber);
  if (pending != reads_.end()) {
    // Taken out of the map before get, which may rethrow the read's error: a spent entry left
    // behind would make prefetch skip this image from then on.
    std::future<std::unique_ptr<Source>> future = std::move(pending->second);
    reads_.erase(pending);
    read = future.get();
  }
  // Null when nothing was prefetched. The names differ when the image was given another file after
  // prefetch, say a.tif then b.tif; the stale pixels are dropped and b.tif is read here.
  if (!read || read->fileName != fileName) read = readSource(fileName);
  ImageType& source = read->pixels;
  const AlphaType& alpha = read->alpha;
  remapped->iccProfile = read->iccProfile;

  vigra::BasicImage<float> flatfield;
  // Tests one bit, so modes 2 and 3 load a flat field while 1 and 4 leave it empty and
  // uncorrected.
  if (description.getVigCorrMode() & 2) {
    const std::string flatName = description.getFlatfieldFilename();
    const std::unique_ptr<vigra::Decoder> flatDecoder = vigra_ext::openSourceDecoder(flatName);
    progress.setMessage("flatfield vignetting correction " + name);
    readFlatfield(*flatDecoder, flatfield);
  }
  const SrcPanoImage copy = pano.imageCopy(imageNumber);
  remapSourceImage(source, alpha, flatfield, copy, options, outputRegion, *remapped, progress);
  // Ownership is given up only once the remap has succeeded; until then an exception frees the
  // image.
  lastRemapped = remapped.release();
  return lastRemapped;
}

}  // namespace Mosaic
}  // namespace ZerivBase
