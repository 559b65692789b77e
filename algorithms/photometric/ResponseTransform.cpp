#include "algorithms/photometric/ResponseTransform.h"

#include "algorithms/photometric/emor.h"

#include <cmath>

namespace ZerivBase {
namespace Photometric {

template <class VTIn>
void ResponseTransform<VTIn>::initFromImage(const SrcPanoImage& src) {
  flatfieldImage_ = nullptr;
  src_ = src;
  const vigra::Size2D size = src.getSize();
  const double halfW = size.x / 2.0;
  const double halfH = size.y / 2.0;
  radiusScale_ = 1.0 / std::sqrt(halfW * halfW + halfH * halfH);
  srcExposure_ = src.getExposure();
  radialVigCorrCoeff_ = src.getRadialVigCorrCoeff();
  radialVigCorrCoeff_.resize(4, 0.0);  // the polynomial reads four coefficients
  vigCorrCenter_ = src.getRadialVigCorrCenter();
  whiteBalanceRed_ = src.getWhiteBalanceRed();
  whiteBalanceBlue_ = src.getWhiteBalanceBlue();
  vigCorrMode_ = src.getVigCorrMode();

  responseLut_.clear();
  switch (src.getResponseType()) {
    case 0:  // EMoR
      if (Traits::lutSize == emor::sampleCount) {
        fillEmorResponse(src.getEMoRParams(), responseLut_);
      } else {
        LUT full;
        fillEmorResponse(src.getEMoRParams(), full);
        responseLut_.assign(Traits::lutSize, 0.0);
        resampleLut(full, responseLut_);
      }
      break;
    case 1:  // linear
      break;
    case 2:  // gamma
      responseLut_.assign(Traits::lutSize, 0.0);
      fillGammaResponse(src.getGamma(), responseLut_);
      break;
    default:
      throw std::runtime_error("ResponseTransform: unknown response function type");
  }
}

#define ZERIV_PHOTOMETRIC_INSTANTIATE(T)       \
  template class ResponseTransform<T>;         \
  template class InvResponseTransform<T, double>;
ZERIV_PHOTOMETRIC_CHANNEL_TYPES(ZERIV_PHOTOMETRIC_INSTANTIATE)
#undef ZERIV_PHOTOMETRIC_INSTANTIATE

}  // namespace Photometric
}  // namespace ZerivBase
