// One source image transformed into the panorama's projection over the rectangle of the
// panorama it covers: the remapped pixels, their 8-bit alpha and the region (ROIImage), with
// the source description, the output options and the panorama-to-source transform that made
// them. It checks the source, sets up the photometric output, decides which alpha goes with
// the source and hands the pixel work to the remap switch of its pixel type.
#pragma once

#include <utility>

#include <vigra/basicimage.hxx>
#include <vigra/imageinfo.hxx>
#include <vigra/numerictraits.hxx>
#include <vigra/utilities.hxx>

#include "algorithms/PTools/Transform.h"
#include "algorithms/photometric/ResponseTransform.h"
#include "mosaic/MosaicImageTypes.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/ProgressDisplayMulti.h"
#include "panodata/SrcPanoImage.h"
#include "vigra_ext/ROIImage.h"

namespace ZerivBase {
namespace Mosaic {

// The panorama's own rectangle clipped by the options' region of interest. Throws
// std::invalid_argument when the panorama has no pixels.
vigra::Rect2D panoramaOutputArea(const PanoramaOptions& options);

// Writes the "WARN: " line for a remap that was asked for on the graphics card but done on the
// processor, once until the next reset: a stitch resets it when it starts, so it warns once.
void warnGpuRemapUnavailable();
void resetGpuRemapWarning();

template <class RemapImage, class AlphaImage>
class RemappedPanoImage : public vigra_ext::ROIImage<RemapImage, AlphaImage> {
  using Base = vigra_ext::ROIImage<RemapImage, AlphaImage>;

 public:
  using PixelType = typename RemapImage::value_type;
  using ComponentType = typename vigra::NumericTraits<PixelType>::ValueType;
  using InvResponse = Photometric::InvResponseTransform<ComponentType, double>;
  // A whole source image and its own alpha, as the remap reads them.
  using SourceRange = vigra::triple<typename RemapImage::const_traverser, typename RemapImage::const_traverser,
                                    typename RemapImage::ConstAccessor>;
  using SourceAlpha = std::pair<typename AlphaImage::const_traverser, typename AlphaImage::ConstAccessor>;

  RemappedPanoImage() = default;
  ~RemappedPanoImage() override = default;

  // Copies the description and the options, makes the region (clipped to the panorama and its
  // region of interest) the object's region and sets up the panorama-to-image transform.
  // Called once, before anything else.
  void setupForImage(const SrcPanoImage& src, const PanoramaOptions& options, vigra::Rect2D region);
  void configure(const SrcPanoImage& src, const PanoramaOptions& options, vigra::Rect2D region) {
    setupForImage(src, options, region);
  }

  // Remaps the source over the region with the interpolator of that number (0..7; others
  // throw std::invalid_argument). The source must have the description's size (else
  // vigra::PreconditionViolation); with an empty region nothing is checked or done.
  void remapImage(SourceRange src, SourceAlpha srcAlpha, int interpolator,
                  AppBase::MultiProgressDisplay& progress);
  void remapImage(SourceRange src, int interpolator, AppBase::MultiProgressDisplay& progress);

  // The mask becomes 255 where a panorama pixel of the region maps into the source's crop area
  // outside its masks, else 0; no pixel is remapped.
  void computeGeometricAlpha();

  // The source position of every panorama pixel of the region, rounded and limited to 16 bits.
  void computeCoordinateImages(vigra::BasicImage<unsigned short>& xImage, vigra::BasicImage<unsigned short>& yImage);

  vigra::ImageImportInfo::ICCProfile iccProfile;
  SrcPanoImage srcImage;
  PanoramaOptions destOptions;
  PTools::Transform transform;

 private:
  void checkSourceSize(const SourceRange& src) const;
  // The output side of the photometric transform: the options' response, exposure and range,
  // or HDR output. The form with a source alpha makes the output table monotonic.
  void setupOutputResponse(InvResponse& invResponse, bool monotonicOutput) const;
  template <class MaskIterator, class MaskAccessor>
  void remapWithAlpha(const SourceRange& src, MaskIterator mask, MaskAccessor maskAcc, InvResponse& invResponse,
                      int interpolator, AppBase::MultiProgressDisplay& progress);
};

// The instances live in the library (instances_*.cpp). The probe types have no remap switch,
// so only their geometric members are instantiated.
#define ZERIV_MOSAIC_REMAPPED_EXTERN_(Image, Alpha) extern template class RemappedPanoImage<Image, Alpha>;
#define ZERIV_MOSAIC_PROBE_MEMBERS_(EXT, Image, Alpha)                                                  \
  EXT template void RemappedPanoImage<Image, Alpha>::setupForImage(const SrcPanoImage&, const PanoramaOptions&, \
                                                                   vigra::Rect2D);                      \
  EXT template void RemappedPanoImage<Image, Alpha>::computeGeometricAlpha();                           \
  EXT template void RemappedPanoImage<Image, Alpha>::computeCoordinateImages(                           \
      vigra::BasicImage<unsigned short>&, vigra::BasicImage<unsigned short>&);
#define ZERIV_MOSAIC_PROBE_EXTERN_(Image, Alpha) ZERIV_MOSAIC_PROBE_MEMBERS_(extern, Image, Alpha)
ZERIV_MOSAIC_IMAGE_TYPES(ZERIV_MOSAIC_REMAPPED_EXTERN_)
ZERIV_MOSAIC_PROBE_TYPES(ZERIV_MOSAIC_PROBE_EXTERN_)
#undef ZERIV_MOSAIC_REMAPPED_EXTERN_
#undef ZERIV_MOSAIC_PROBE_EXTERN_

}  // namespace Mosaic
}  // namespace ZerivBase
