// The photometric correction of one source photo on its way into the panorama: undo the camera
// response, divide out vignetting, convert exposure, apply white balance, then the output
// response, destination scale and dithering.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <type_traits>
#include <stdexcept>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "algorithms/photometric/ChannelTraits.h"
#include "algorithms/photometric/InverseLookup.h"
#include "algorithms/photometric/ResponseCurves.h"
#include "algorithms/photometric/TwisterBlock.h"
#include "panodata/DoublePoint.h"
#include "panodata/SrcPanoImage.h"
#include "zeriv_utils/utils.h"

namespace ZerivBase {
namespace Photometric {

// Vignetting mode bits; other bits are ignored here.
enum VignettingMode { VIGCORR_RADIAL = 1, VIGCORR_FLATFIELD = 2 };

// The photo's side: its response table, exposure, white balance and vignetting.
template <class VTIn>
class ResponseTransform {
 public:
  using Traits = ChannelTraits<VTIn>;
  using Real = typename Traits::Real;

  explicit ResponseTransform(const SrcPanoImage& src) { initFromImage(src); }
  virtual ~ResponseTransform() = default;

  // Throws std::runtime_error for a response type other than EMoR (0), linear (1), gamma (2).
  void initFromImage(const SrcPanoImage& src);

  // A flat-field image for VIGCORR_FLATFIELD (not owned; must outlive the transform's use).
  void setFlatfield(const vigra::BasicImage<float>* flatfield) { flatfieldImage_ = flatfield; }

  // Whether vignettingFactor() is exactly 1 everywhere, so the correction may skip it.
  bool vignettingIsIdentity() const {
    if (vigCorrMode_ & VIGCORR_RADIAL)
      return radialVigCorrCoeff_[0] == 1.0 && radialVigCorrCoeff_[1] == 0.0 &&
             radialVigCorrCoeff_[2] == 0.0 && radialVigCorrCoeff_[3] == 0.0;
    return !((vigCorrMode_ & VIGCORR_FLATFIELD) && flatfieldImage_ != nullptr &&
             flatfieldImage_->width() > 0 && flatfieldImage_->height() > 0);
  }

  double vignettingFactor(const DoublePoint& pos) const {
    if (vigCorrMode_ & VIGCORR_RADIAL) {
      const double dx = (pos.x - vigCorrCenter_.x) * radiusScale_;
      const double dy = (pos.y - vigCorrCenter_.y) * radiusScale_;
      const double r2 = dx * dx + dy * dy;
      double vig = radialVigCorrCoeff_[0];
      double r = r2;
      vig += radialVigCorrCoeff_[1] * r;
      r *= r2;
      vig += radialVigCorrCoeff_[2] * r;
      r *= r2;
      vig += radialVigCorrCoeff_[3] * r;
      return vig;
    }
    if ((vigCorrMode_ & VIGCORR_FLATFIELD) && flatfieldImage_ != nullptr && flatfieldImage_->width() > 0 &&
        flatfieldImage_->height() > 0) {
      const int ix = clampIndex(zeriv_utils::roundToNearestInt(pos.x), flatfieldImage_->width());
      const int iy = clampIndex(zeriv_utils::roundToNearestInt(pos.y), flatfieldImage_->height());
      return (*flatfieldImage_)(ix, iy);
    }
    return 1.0;
  }

  const LUT& responseLut() const { return responseLut_; }
  const SrcPanoImage& sourceImage() const { return src_; }

 protected:
  static int clampIndex(int i, int size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

  // A source value normalised to [0, 1] (real channels as they are).
  static Real normalise(VTIn value) {
    if constexpr (Traits::normalised)
      return static_cast<double>(value) / Traits::divisor;
    else
      return value;
  }

  LUT responseLut_;
  double radiusScale_ = 0.0;
  const vigra::BasicImage<float>* flatfieldImage_ = nullptr;
  double srcExposure_ = 0.0;
  std::vector<double> radialVigCorrCoeff_;
  DoublePoint vigCorrCenter_;
  int vigCorrMode_ = 0;
  double whiteBalanceRed_ = 0.0;
  double whiteBalanceBlue_ = 0.0;
  SrcPanoImage src_;
};

// The whole per-pixel correction: the photo's side inverted, then the panorama's output side.
// Each remap stripe works on its own copy, with its own dither seed.
template <class VTIn, class VTOut = double>
class InvResponseTransform : public ResponseTransform<VTIn> {
  using Base = ResponseTransform<VTIn>;

 public:
  using Real = typename Base::Real;
  using RealRGB = vigra::RGBValue<Real>;
  static constexpr std::uint32_t defaultDitherSeed = 5489;

  explicit InvResponseTransform(const SrcPanoImage& src) : Base(src), inverseLookup_(this->responseLut_) {}

  // Makes the response table monotonic and inverts that one from now on.
  void rebuildInverseLut() {
    if (this->responseLut_.empty()) return;
    makeLutMonotonic(this->responseLut_);
    inverseLookup_ = InverseLookup(this->responseLut_);
    tableFactor_.reset();
  }

  void initFromImage(const SrcPanoImage& src) {
    Base::initFromImage(src);
    inverseLookup_ = InverseLookup(this->responseLut_);
    tableFactor_.reset();
  }

  void setOutput(double destExposure, const LUT& destLut, double destScale) {
    tableFactor_.reset();
    hdrOutput_ = false;
    destLut_ = destLut;
    destExposure_ = destExposure;
    destScale_ = destScale;
  }

  void setHDROutput(bool hdrOutput) {
    tableFactor_.reset();
    hdrOutput_ = hdrOutput;
    destExposure_ = 1.0;
    destScale_ = 1.0;
    destLut_.clear();
  }

  // Restarts the dither sequence; stripes of one run use 5489 plus their index.
  void setDitherSeed(std::uint32_t seed) {
    ditherGenerator_.seed(seed);
    drawIndex_ = kDrawBlock;
  }

  bool hdrOutput() const { return hdrOutput_; }
  double destExposure() const { return destExposure_; }
  double destScale() const { return destScale_; }
  const LUT& destLut() const { return destLut_; }
  const LUT& inverseLookupTable() const { return inverseLookup_.table(); }

  // The correction as GLSL for the graphics-card road: fills the inverse table (the inverse
  // response at n equally spaced values) and the destination table, then writes the text,
  // which reads and changes the colour `p`. Numbers in the stream's own format.
  void writeGlsl(std::ostream& os, std::vector<double>& invLut, std::vector<double>& destLut) const;

  // Rounds values whose fraction lies in (0.25, 0.75] up or down at random, the chance of
  // rounding up growing linearly over the window; leaves the others to the caller's rounding.
  double ditherValue(double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return ditherLarge(v);  // 2^52; also NaN
    double lower;
    double f;
    split(v, lower, f);
    // The next draw is looked at always and taken only inside the window, so the sequence
    // is the generator's own and the random window test costs no mispredicted branch.
    const bool window = (0.25 < f) & (f <= 0.75);
    const double t = threshold(draw(drawIndex_));
    drawIndex_ += window ? 1 : 0;
    const double rounded = lower + (f - 0.25 >= t ? 1.0 : 0.0);  // ceil(v) is lower + 1 here
    return window ? rounded : v;
  }

  // Stages that are the identity (linear response, no vignetting, unit exposure ratio and
  // white balance, no output table) are skipped: each would leave the value bit for bit.
  // Where the vignetting is the identity an 8-bit value's result before the dither depends
  // on the value alone, so it comes from a table built with the very same steps.
  Real apply(VTIn value, const DoublePoint& pos) {
    const bool flat = this->vignettingIsIdentity();
    const double factor = exposureFactor(flat, pos);
    if (const DitherEntry* entries = flat ? ditherTable(kGrey, factor) : nullptr)
      return static_cast<Real>(dithered(entries[static_cast<std::size_t>(value)]));
    Real r;
    if (const Real* table = flat ? channelTable(kGrey, factor) : nullptr)
      r = table[static_cast<std::size_t>(value)];
    else
      r = beforeDither(kGrey, value, factor);
    if (destScale_ > 1.0) return static_cast<Real>(ditherValue(r * destScale_));
    return r;
  }

  RealRGB applyRgb(const vigra::RGBValue<VTIn>& value, const DoublePoint& pos) {
    const bool flat = this->vignettingIsIdentity();
    const double factor = exposureFactor(flat, pos);
    RealRGB c;
    if (const DitherEntry* entries = flat ? ditherTable(kRed, factor) : nullptr) {
      for (int i = 0; i < 3; ++i)
        c[i] = static_cast<Real>(dithered(entries[static_cast<std::size_t>(i) * kTableSize +
                                                  static_cast<std::size_t>(value[i])]));
      return c;
    }
    if (const Real* table = flat ? channelTable(kRed, factor) : nullptr) {
      for (int i = 0; i < 3; ++i)
        c[i] = table[static_cast<std::size_t>(i) * kTableSize + static_cast<std::size_t>(value[i])];
    } else {
      for (int i = 0; i < 3; ++i) c[i] = beforeDither(i, value[i], factor);
    }
    if (destScale_ > 1.0)
      for (int i = 0; i < 3; ++i) c[i] = static_cast<Real>(ditherValue(c[i] * destScale_));
    return c;
  }

  // Whether the result depends on the pixel's position (the vignetting) at all.
  bool usesPosition() const { return !this->vignettingIsIdentity(); }

  // n samples corrected in pixel order as n calls of apply / applyRgb would, with the same
  // results and draws. Samples whose `sampled` is 0 are skipped and their result is left as
  // it is; the positions may be null where usesPosition() is false.
  void applyRow(const VTIn* values, const unsigned char* sampled, const double* sx,
                const double* sy, std::size_t n, Real* out) {
    if (const DitherEntry* entries = rowDitherTable(kGrey)) {
      std::size_t next = drawIndex_;
      for (std::size_t i = 0; i < n; ++i)
        if (sampled[i]) out[i] = static_cast<Real>(dithered(entries[static_cast<std::size_t>(values[i])], next));
      drawIndex_ = next;
      return;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (sampled[i]) out[i] = apply(values[i], sx ? DoublePoint(sx[i], sy[i]) : DoublePoint());
  }

  // The same as applyRow followed by `convert` on each channel, where the caller's final
  // conversion (a plain function) can be tabled with the rest: per 8-bit value its results
  // below, above and outside the dither's window.
  void applyRowTo(const vigra::RGBValue<VTIn>* values, const unsigned char* sampled,
                  const double* sx, const double* sy, std::size_t n, vigra::RGBValue<VTIn>* out,
                  VTIn (*convert)(double)) {
    if (const auto* entries = rowPixelTable(convert)) {
      const PixelEntry* green = entries + kTableSize;
      const PixelEntry* blue = green + kTableSize;
      std::size_t next = drawIndex_;
      for (std::size_t i = 0; i < n; ++i) {
        if (!sampled[i]) continue;
        const vigra::RGBValue<VTIn>& v = values[i];
        const PixelEntry& r = entries[static_cast<std::size_t>(v[0])];
        const PixelEntry& g = green[static_cast<std::size_t>(v[1])];
        const PixelEntry& b = blue[static_cast<std::size_t>(v[2])];
        if (next + 3 <= kDrawBlock) {
          // The block lasts for the pixel: no refill test per channel.
          out[i][0] = pickedFrom(r, next);
          out[i][1] = pickedFrom(g, next);
          out[i][2] = pickedFrom(b, next);
        } else {
          out[i][0] = picked(r, next);
          out[i][1] = picked(g, next);
          out[i][2] = picked(b, next);
        }
      }
      drawIndex_ = next;
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!sampled[i]) continue;
      const RealRGB c = applyRgb(values[i], sx ? DoublePoint(sx[i], sy[i]) : DoublePoint());
      out[i] = vigra::RGBValue<VTIn>(convert(static_cast<double>(c[0])), convert(static_cast<double>(c[1])),
                                  convert(static_cast<double>(c[2])));
    }
  }

  void applyRow(const vigra::RGBValue<VTIn>* values, const unsigned char* sampled,
                const double* sx, const double* sy, std::size_t n, RealRGB* out) {
    if (const DitherEntry* entries = rowDitherTable(kRed)) {
      const DitherEntry* green = entries + kTableSize;
      const DitherEntry* blue = green + kTableSize;
      // The draw index stays in a register over the row.
      std::size_t next = drawIndex_;
      for (std::size_t i = 0; i < n; ++i) {
        if (!sampled[i]) continue;
        const vigra::RGBValue<VTIn>& v = values[i];
        out[i][0] = static_cast<Real>(dithered(entries[static_cast<std::size_t>(v[0])], next));
        out[i][1] = static_cast<Real>(dithered(green[static_cast<std::size_t>(v[1])], next));
        out[i][2] = static_cast<Real>(dithered(blue[static_cast<std::size_t>(v[2])], next));
      }
      drawIndex_ = next;
      return;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (sampled[i]) out[i] = applyRgb(values[i], sx ? DoublePoint(sx[i], sy[i]) : DoublePoint());
  }

 private:
  enum Channel { kRed = 0, kGreen = 1, kBlue = 2, kGrey = 3 };
  static constexpr bool kTabled = std::is_integral<VTIn>::value && sizeof(VTIn) == 1;
  static constexpr std::size_t kTableSize = 256;

  // Every step but the dither, for one channel (grey takes no white balance).
  Real beforeDither(int channel, VTIn value, double factor) const {
    Real v = Base::normalise(value);
    if (!this->responseLut_.empty()) v = static_cast<Real>(inverseLookup_(v));
    if (factor != 1.0) v = static_cast<Real>(v * factor);
    if (channel == kRed && this->whiteBalanceRed_ != 1.0) v = static_cast<Real>(v / this->whiteBalanceRed_);
    if (channel == kBlue && this->whiteBalanceBlue_ != 1.0) v = static_cast<Real>(v / this->whiteBalanceBlue_);
    if (!destLut_.empty()) v = static_cast<Real>(lookupForward(destLut_, v));
    return v;
  }

  double ditherLarge(double v) {
    const double f = v - std::floor(v);
    if (0.25 < f && f <= 0.75) {
      const double t = threshold(draw(drawIndex_));
      ++drawIndex_;
      return f - 0.25 >= t ? std::ceil(v) : std::floor(v);
    }
    return v;
  }

  // The table of `channel` (red, green and blue follow each other) for this factor, or null
  // where values are computed per pixel. Only asked where the vignetting is the identity.
  const Real* channelTable(int channel, double factor) {
    if constexpr (!kTabled) {
      (void)channel;
      (void)factor;
      return nullptr;
    } else {
      if (!tableFactor_ || *tableFactor_ != factor) {
        table_.resize(4 * kTableSize);
        for (int c = 0; c < 4; ++c)
          for (std::size_t v = 0; v < kTableSize; ++v)
            table_[static_cast<std::size_t>(c) * kTableSize + v] = beforeDither(c, static_cast<VTIn>(v), factor);
        tableFactor_ = factor;
        ++tableGeneration_;
      }
      return table_.data() + static_cast<std::size_t>(channel) * kTableSize;
    }
  }

  // An 8-bit value's dithered result where it depends on the value alone: `plain` outside
  // the window; inside it lower + 1 where the draw is at most `limit`, else lower. The limit
  // is the largest draw whose threshold the fraction still reaches, so the results are
  // ditherValue's to the bit, with the same draws taken.
  struct DitherEntry {
    double plain = 0.0;
    double lower = 0.0;
    std::uint32_t limit = 0;
    bool window = false;
  };

  // A DitherEntry with the caller's conversion applied: the result is `up` where the draw is
  // at most `limit`, else `down`; outside the window both are the plain value's and every
  // draw is within the limit, and no draw is taken.
  struct PixelEntry {
    std::uint32_t limit = 0;
    VTIn up{};
    VTIn down{};
    bool window = false;
  };

  VTIn picked(const PixelEntry& e, std::size_t& next) {
    draw(next);
    return pickedFrom(e, next);
  }
  // The same where the draw block holds index `next`.
  VTIn pickedFrom(const PixelEntry& e, std::size_t& next) {
    const std::uint32_t u = draws_[next];
    next += e.window ? 1 : 0;
    return u <= e.limit ? e.up : e.down;
  }

  // The pixel entries of the three colour channels for `convert`, or null (see ditherTable).
  const PixelEntry* rowPixelTable(VTIn (*convert)(double)) {
    const DitherEntry* entries = rowDitherTable(kRed);
    if (entries == nullptr) return nullptr;
    if (pixelGeneration_ != tableGeneration_ || pixelConvert_ != convert) {
      pixelEntries_.resize(3 * kTableSize);
      for (std::size_t k = 0; k < pixelEntries_.size(); ++k) {
        const DitherEntry& d = entries[k];
        PixelEntry& e = pixelEntries_[k];
        e.window = d.window;
        if (d.window) {
          e.limit = d.limit;
          e.up = convert(static_cast<double>(static_cast<Real>(d.lower + 1.0)));
          e.down = convert(static_cast<double>(static_cast<Real>(d.lower)));
        } else {
          e.limit = 4294967295u;
          e.up = e.down = convert(static_cast<double>(static_cast<Real>(d.plain)));
        }
      }
      pixelGeneration_ = tableGeneration_;
      pixelConvert_ = convert;
    }
    return pixelEntries_.data();
  }

  // The draw at index `next` (kept by the caller), drawing the next block when it is used up;
  // the caller advances the index only for a draw it takes.
  std::uint32_t draw(std::size_t& next) {
    if (next == kDrawBlock) {
      refillDraws();
      next = 0;
    }
    return draws_[next];
  }

  // `next` is the draw index, kept by the caller.
  double dithered(const DitherEntry& e, std::size_t& next) {
    const std::uint32_t u = draw(next);
    next += e.window ? 1 : 0;
    const double rounded = e.lower + (u <= e.limit ? 1.0 : 0.0);
    return e.window ? rounded : e.plain;
  }
  double dithered(const DitherEntry& e) { return dithered(e, drawIndex_); }

  // The dither entries of `channel` for this factor, or null where the output is not
  // dithered or a value lies beyond the range the table serves (ditherLarge's).
  const DitherEntry* ditherTable(int channel, double factor) {
    if (!(destScale_ > 1.0)) return nullptr;
    const Real* table = channelTable(channel, factor);
    if (table == nullptr) return nullptr;
    if (ditherGeneration_ != tableGeneration_) {
      ditherEntries_.resize(4 * kTableSize);
      ditherUsable_ = true;
      const Real* all = table - static_cast<std::size_t>(channel) * kTableSize;
      for (std::size_t k = 0; k < ditherEntries_.size(); ++k) {
        const double v = all[k] * destScale_;
        if (!(std::fabs(v) < 4503599627370496.0)) ditherUsable_ = false;
        ditherEntries_[k] = ditherEntry(v);
      }
      ditherGeneration_ = tableGeneration_;
    }
    if (!ditherUsable_) return nullptr;
    return ditherEntries_.data() + static_cast<std::size_t>(channel) * kTableSize;
  }

  // The dither entries for a row where the result depends on the value alone, or null.
  const DitherEntry* rowDitherTable(int channel) {
    if (!this->vignettingIsIdentity()) return nullptr;
    return ditherTable(channel, exposureFactor(true, DoublePoint()));
  }

  static DitherEntry ditherEntry(double v) {
    DitherEntry e;
    e.plain = v;
    if (!(std::fabs(v) < 4503599627370496.0)) return e;
    double f;
    split(v, e.lower, f);
    e.window = (0.25 < f) & (f <= 0.75);
    if (!e.window) return e;
    // The draws that round up form 0..limit; draw 0 always does (f - 0.25 > 0).
    std::uint64_t lo = 0;
    std::uint64_t hi = 4294967295u;
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo + 1) / 2;
      if (f - 0.25 >= threshold(static_cast<std::uint32_t>(mid)))
        lo = mid;
      else
        hi = mid - 1;
    }
    e.limit = static_cast<std::uint32_t>(lo);
    return e;
  }

  // destExposure / (vignetting x srcExposure), the vignetting left out where it is 1.
  double exposureFactor(bool flat, const DoublePoint& pos) const {
    if (flat) return destExposure_ / this->srcExposure_;
    return destExposure_ / (this->vignettingFactor(pos) * this->srcExposure_);
  }

  InverseLookup inverseLookup_;
  LUT destLut_;
  double destExposure_ = 1.0;
  bool hdrOutput_ = false;
  double destScale_ = 1.0;
  // floor(v) and the fraction above it, by truncation: exact below 2^52, without a libm call.
  static void split(double v, double& lower, double& fraction) {
    const double t0 = static_cast<double>(static_cast<std::int64_t>(v));
    lower = t0 > v ? t0 - 1.0 : t0;
    fraction = v - lower;
  }

  // The threshold a draw stands for: 0.5 x draw / (2^32 - 1).
  static double threshold(std::uint32_t u) { return 0.5 * static_cast<double>(u) / 4294967295.0; }

  void refillDraws() { ditherGenerator_.next(draws_.data()); }

  static constexpr std::size_t kDrawBlock = TwisterBlock::kSize;
  TwisterBlock ditherGenerator_{defaultDitherSeed};
  std::array<std::uint32_t, kDrawBlock> draws_{};  // drawn ahead, taken from drawIndex_ on
  std::size_t drawIndex_ = kDrawBlock;
  std::vector<Real> table_;
  std::optional<double> tableFactor_;  // the factor table_ was built for; none: not built
  std::vector<DitherEntry> ditherEntries_;
  std::uint64_t tableGeneration_ = 0;  // counts the builds of table_
  std::uint64_t ditherGeneration_ = ~std::uint64_t{0};  // the build ditherEntries_ follow
  std::vector<PixelEntry> pixelEntries_;
  std::uint64_t pixelGeneration_ = ~std::uint64_t{0};
  VTIn (*pixelConvert_)(double) = nullptr;  // the conversion pixelEntries_ were built with
  bool ditherUsable_ = false;
};

#define ZERIV_PHOTOMETRIC_EXTERN(T)                     \
  extern template class ResponseTransform<T>;          \
  extern template class InvResponseTransform<T, double>;
ZERIV_PHOTOMETRIC_CHANNEL_TYPES(ZERIV_PHOTOMETRIC_EXTERN)
#undef ZERIV_PHOTOMETRIC_EXTERN

}  // namespace Photometric
}  // namespace ZerivBase
