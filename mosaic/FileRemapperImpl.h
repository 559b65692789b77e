// The members of FileRemapper; included by the instance files only.
#pragma once

#include <memory>
#include <string>

#include <vigra/imageinfo.hxx>

#include "mosaic/FileRemapper.h"
#include "mosaic/FlatfieldCorrection.h"
#include "mosaic/OutputNames.h"
#include "mosaic/SourceImport.h"

namespace ZerivBase {
namespace Mosaic {

template <class ImageType, class AlphaType, class RemapImage, class RemapAlpha>
void remapSourceImage(ImageType& source, const AlphaType& alpha, const vigra::BasicImage<float>& flatfield,
                      const SrcPanoImage& description, const PanoramaOptions& options, vigra::Rect2D outputRegion,
                      RemappedPanoImage<RemapImage, RemapAlpha>& remapped, AppBase::MultiProgressDisplay& progress) {
  const std::string name = getPathFileName(description.getFilename());
  progress.setMessage("remapping " + name);
  remapped.configure(description, options, outputRegion);
  if (flatfield.width() > 0) applyFlatfieldGain(source, flatfieldGain(flatfield, source.width(), source.height(), name));
  const ImageType& src = source;
  if (alpha.width() > 0)
    remapped.remapImage(vigra::srcImageRange(src), vigra::srcImage(alpha), options.interpolator, progress);
  else
    remapped.remapImage(vigra::srcImageRange(src), options.interpolator, progress);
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
  vigra::ImageImportInfo info(fileName.c_str());
  // No padding for the graphics card: the remap always runs on the processor, and the
  // remapped image checks the source against the description's own width.
  ImageType source(info.width(), info.height());
  remapped->iccProfile = info.getICCProfile();
  AlphaType alpha;
  if (info.numExtraBands() > 0) alpha.resize(info.width(), info.height(), 0);
  progress.setMessage("loading " + name);
  importSourcePixels(info, source, alpha);

  vigra::BasicImage<float> flatfield;
  if (description.getVigCorrMode() & 2) {
    const std::string flatName = description.getFlatfieldFilename();
    vigra::ImageImportInfo flatInfo(flatName.c_str());
    progress.setMessage("flatfield vignetting correction " + name);
    readFlatfield(flatInfo, flatfield);
  }
  const SrcPanoImage copy = pano.imageCopy(imageNumber);
  remapSourceImage(source, alpha, flatfield, copy, options, outputRegion, *remapped, progress);
  lastRemapped = remapped.release();
  return lastRemapped;
}

}  // namespace Mosaic
}  // namespace ZerivBase
