/*
 * Loads a photo's photometric settings into a transform and writes the inverse transform as GLSL
 * text. initFromImage has to run first, because writeGlsl prints the exposure, balance, vignetting
 * and curve it stored as literals. The shader text takes a pixel back through the camera curve to
 * linear values, applies exposure and white balance, divides by the vignetting and ends with the
 * output curve. The two tables it looks up are handed back beside the text and must reach the
 * shader as InvLutTexture and DestLutTexture.
 */
#include "algorithms/photometric/ResponseTransform.h"

#include "algorithms/photometric/emor.h"

#include <cmath>
#include <ostream>

namespace ZerivBase {
namespace Photometric {

template <class VTIn>
void ResponseTransform<VTIn>::initFromImage(const SrcPanoImage& src) {
  flatfieldImage_ = nullptr;
  src_ = src;
  const vigra::Size2D size = src.getSize();
  const double halfW = size.x / 2.0;
  const double halfH = size.y / 2.0;
  // One over the half diagonal, so that a centred image's corner has radius 1: 4000 x 3000 gives 1
  // / 2500.
  radiusScale_ = 1.0 / std::sqrt(halfW * halfW + halfH * halfH);
  srcExposure_ = src.getExposure();
  radialVigCorrCoeff_ = src.getRadialVigCorrCoeff();
  radialVigCorrCoeff_.resize(4, 0.0);  // the polynomial reads four coefficients
  vigCorrCenter_ = src.getRadialVigCorrCenter();
  whiteBalanceRed_ = src.getWhiteBalanceRed();
  whiteBalanceBlue_ = src.getWhiteBalanceBlue();
  vigCorrMode_ = src.getVigCorrMode();

  // An empty table means linear, so a curve left from an earlier image must go before the switch.
  responseLut_.clear();
  switch (src.getResponseType()) {
    case 0:  // EMoR
      if (Traits::lutSize == emor::sampleCount) {
        fillEmorResponse(src.getEMoRParams(), responseLut_);
      } else {
        LUT full;
        fillEmorResponse(src.getEMoRParams(), full);
        // resampleLut takes the target length from the table, so it is sized first; the gamma case
        // relies on the same.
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

template <class VTIn, class VTOut>
void InvResponseTransform<VTIn, VTOut>::writeGlsl(std::ostream& os, std::vector<double>& invLut,
                                                  std::vector<double>& destLut) const {
  // A linear response gives n = 0: invLut comes back empty and the shader's first look-up is left
  // out.
  const std::size_t n = this->responseLut_.size();
  invLut.clear();
  for (std::size_t i = 0; i < n; ++i)
    invLut.push_back(lookupInverse(inverseLookupTable(), n > 1 ? static_cast<double>(i) / (n - 1) : 0.0));
  destLut = destLut_;
  const std::size_t m = destLut_.size();

  // Numbers print in the stream's current format, so precision and decimal points are up to the
  // caller.
  os << "    // invLutSize = " << static_cast<double>(n) << std::endl
     << "    // pixelMax = " << Base::Traits::divisor << std::endl
     << "    // destLutSize = " << static_cast<double>(m) << std::endl
     << "    // destExposure = " << destExposure_ << std::endl
     << "    // srcExposure = " << this->srcExposure_ << std::endl
     << "    // whiteBalanceRed = " << this->whiteBalanceRed_ << std::endl
     << "    // whiteBalanceBlue = " << this->whiteBalanceBlue_ << std::endl;
  if (n > 0) {
    // Scales to texel units: with 1024 entries, 0.5 becomes 511.5, which reads texel 511 and
    // blends its two values half and half. For that to interpolate, texel i has to carry entry i
    // and its successor, in the first and fourth components that .sq picks.
    os << "    p.rgb = p.rgb * " << static_cast<double>(n - 1) << ";" << std::endl
       << "    vec2 invR = texture2DRect(InvLutTexture, vec2(p.r, 0.0)).sq;" << std::endl
       << "    vec2 invG = texture2DRect(InvLutTexture, vec2(p.g, 0.0)).sq;" << std::endl
       << "    vec2 invB = texture2DRect(InvLutTexture, vec2(p.b, 0.0)).sq;" << std::endl
       << "    vec3 invX = vec3(invR.x, invG.x, invB.x);" << std::endl
       << "    vec3 invY = vec3(invR.y, invG.y, invB.y);" << std::endl
       << "    vec3 invA = fract(p.rgb);" << std::endl
       << "    p.rgb = mix(invX, invY, invA);" << std::endl;
  }
  const int mode = this->src_.getVigCorrMode();
  // Radial wins if both bits are set. Each branch declares vig, since the division further down
  // reads it in every mode.
  if (mode & VIGCORR_RADIAL) {
    // The transform's own copies: the coefficients are padded to the four the text reads.
    const std::vector<double>& c = this->radialVigCorrCoeff_;
    // r runs through r2, its square and its cube. With coefficients 1, -0.2, 0, 0 the corner (r2 =
    // 1) gets vig 0.8, and dividing by it brightens the pixel 1.25 times. The centre must be in
    // the same pixel coordinates as CoordTexture.
    os << "    // VigCorrMode=VIGCORR_RADIAL" << std::endl
       << "    float vig = 1.0;" << std::endl
       << "    {" << std::endl
       << "        vec2 vigCorrCenter = vec2(" << this->vigCorrCenter_.x << ", " << this->vigCorrCenter_.y << ");"
       << std::endl
       << "        float radiusScale=" << this->radiusScale_ << ";" << std::endl
       << "        float radialVigCorrCoeff0 = " << c[0] << ";" << std::endl
       << "        float radialVigCorrCoeff1 = " << c[1] << ";" << std::endl
       << "        float radialVigCorrCoeff2 = " << c[2] << ";" << std::endl
       << "        float radialVigCorrCoeff3 = " << c[3] << ";" << std::endl
       << "        vec2 src = texture2DRect(CoordTexture, gl_TexCoord[0].st).sq;" << std::endl
       << "        vec2 d = src - vigCorrCenter;" << std::endl
       << "        d *= radiusScale;" << std::endl
       << "        vig = radialVigCorrCoeff0;" << std::endl
       << "        float r2 = dot(d, d);" << std::endl
       << "        float r = r2;" << std::endl
       << "        vig += radialVigCorrCoeff1 * r;" << std::endl
       << "        r *= r2;" << std::endl
       << "        vig += radialVigCorrCoeff2 * r;" << std::endl
       << "        r *= r2;" << std::endl
       << "        vig += radialVigCorrCoeff3 * r;" << std::endl
       << "    }" << std::endl;
  } else if (mode & VIGCORR_FLATFIELD) {
    os << "    // VigCorrMode=VIGCORR_FLATFIELD" << std::endl << "    float vig = 1.0;" << std::endl;
  } else {
    os << "    // VigCorrMode=none" << std::endl << "    float vig = 1.0;" << std::endl;
  }
  // Green is the reference and carries no balance factor: with destExposure_ 1, source exposure
  // 0.5 and red balance 2, red is scaled by 1 and green by 2. This must come before the output
  // curve, as the factors hold for linear values only.
  const double src = this->srcExposure_;
  os << "    vec3 exposure_whitebalance = vec3(" << destExposure_ / (this->whiteBalanceRed_ * src) << ", "
     << destExposure_ / src << ", " << destExposure_ / (this->whiteBalanceBlue_ * src) << ");" << std::endl
     << "    p.rgb = (p.rgb * exposure_whitebalance) / vig;" << std::endl;
  if (m > 0) {
    os << "    p.rgb = p.rgb * " << static_cast<double>(m - 1) << ";" << std::endl
       << "    vec2 destR = texture2DRect(DestLutTexture, vec2(p.r, 0.0)).sq;" << std::endl
       << "    vec2 destG = texture2DRect(DestLutTexture, vec2(p.g, 0.0)).sq;" << std::endl
       << "    vec2 destB = texture2DRect(DestLutTexture, vec2(p.b, 0.0)).sq;" << std::endl
       << "    vec3 destX = vec3(destR.x, destG.x, destB.x);" << std::endl
       << "    vec3 destY = vec3(destR.y, destG.y, destB.y);" << std::endl
       << "    vec3 destA = fract(p.rgb);" << std::endl
       << "    p.rgb = mix(destX, destY, destA);" << std::endl;
  }
  // Alpha takes the largest channel after all the steps above, replacing what p.a held.
  if (hdrOutput_) os << "    p.a = max(p.r, max(p.g, p.b));" << std::endl;
}

#define ZERIV_PHOTOMETRIC_INSTANTIATE(T)       \
  template class ResponseTransform<T>;         \
  template class InvResponseTransform<T, double>;
// The template bodies are visible only here, so other sources can link just the channel types in
// this list; a new type has to be added to it.
ZERIV_PHOTOMETRIC_CHANNEL_TYPES(ZERIV_PHOTOMETRIC_INSTANTIATE)
#undef ZERIV_PHOTOMETRIC_INSTANTIATE

}  // namespace Photometric
}  // namespace ZerivBase
