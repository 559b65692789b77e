// Maps pixel positions between one source photo and the panorama, in one direction, through a
// libpano13 step list. The step list points into the transform itself, so a transform is built
// where it is used and never copied or moved.
#pragma once

#include <cmath>
#include <cstddef>
#include <iosfwd>
#include <vector>

#include <vigra/diff2d.hxx>

#include "panodata/DoublePoint.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/PanoramaVariable.h"
#include "panodata/SrcPanoImage.h"

namespace ZerivBase {
namespace PTools {

namespace detail {
// One entry of libpano13's step list (its fDesc), declared here so that the per-pixel mapping
// can be inlined without the libpano13 headers.
using Pano13StepFunction = int (*)(double xDest, double yDest, double* xSrc, double* ySrc, void* params);
struct Pano13Step {
  Pano13StepFunction func;
  void* param;
};

// Runs the steps as libpano13's executor does, but refuses non-finite values between them:
// libpano13's Albers steps assert on NaN (ending the process) and its rotation step loops for
// ever on infinity. (x + y is finite exactly when both are, short of an overflow far outside
// any image.)
inline bool runPano13Steps(const Pano13Step* step, double x, double y, double& xs, double& ys) {
  xs = x;
  ys = y;
  for (; step->func != nullptr; ++step) {
    if (!std::isfinite(x + y) || !step->func(x, y, &xs, &ys, step->param)) return false;
    x = xs;
    y = ys;
  }
  return std::isfinite(x + y);
}
}  // namespace detail

class Transform {
 public:
  Transform();
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  // Between the panorama of the options and the photo at its own size.
  void initPanoToImage(const SrcPanoImage& image, const PanoramaOptions& options);
  void initImageToPano(const SrcPanoImage& image, const PanoramaOptions& options);

  // For image imageNumber of a document, at the given size (the photo's own size when it is
  // (0, 0)); the lens centre shift follows the size.
  template <class Document>
  void initPanoToImage(const Document& pano, unsigned imageNumber, const PanoramaOptions& options,
                       vigra::Diff2D size);
  template <class Document>
  void initImageToPano(const Document& pano, unsigned imageNumber, const PanoramaOptions& options,
                       vigra::Diff2D size);

  // The builders. vars needs v, y, p, r, a, b, c, d, e, g, t, TrX, TrY, TrZ (std::out_of_range
  // otherwise); d and e are rescaled by srcSize / referenceSize when neither component of
  // referenceSize is 0.
  void buildPanoToImageStack(vigra::Diff2D srcSize, NamedVariables vars, int srcProjection,
                             vigra::Diff2D panoSize, int panoProjection,
                             const std::vector<double>& panoProjectionParameters, double panoHfov,
                             vigra::Diff2D referenceSize);
  void buildImageToPanoStack(vigra::Diff2D srcSize, NamedVariables vars, int srcProjection,
                             vigra::Diff2D panoSize, int panoProjection,
                             const std::vector<double>& panoProjectionParameters, double panoHfov,
                             vigra::Diff2D referenceSize);

  // Pixel (0, 0) is the centre of the top-left pixel. False, and (-1, -1), for a point that
  // cannot be mapped (and before initialisation). Safe to call from several threads at once.
  bool mapImageCoordinate(double& xOut, double& yOut, double x, double y) const {
    double xs = 0.0;
    double ys = 0.0;
    if (steps_ != nullptr &&
        detail::runPano13Steps(steps_, x - (inputHalfWidth_ - 0.5), y - (inputHalfHeight_ - 0.5), xs, ys)) {
      xOut = xs + (outputHalfWidth_ - 0.5);
      yOut = ys + (outputHalfHeight_ - 0.5);
      return true;
    }
    xOut = -1.0;
    yOut = -1.0;
    return false;
  }

  // The step list alone, on coordinates relative to the grid centres; the result is written
  // whatever the steps return. Before initialisation false and the point unchanged. A step
  // meeting a non-finite value counts as failure.
  bool mapPoint(DoublePoint& out, const DoublePoint& in) const;

  // libpano13's step list (an array of its fDesc, ending at a null function), for code that
  // turns the steps into other forms.
  const void* pano13Stack() const;

  // The step list as the coordinate part of a GLSL fragment program (texture coordinate in,
  // source position out), numbers in the stream's own format. False when a step has no GLSL
  // form; its place then holds a comment and the rest is still written.
  bool writeGlsl(std::ostream& os) const;

 private:
  enum class Direction { PanoToImage, ImageToPano };
  struct State;

  void build(Direction direction, vigra::Diff2D srcSize, NamedVariables& vars, int srcProjection,
             vigra::Diff2D panoSize, int panoProjection,
             const std::vector<double>& panoProjectionParameters, double panoHfov,
             vigra::Diff2D referenceSize);
  void fillPano13Images(vigra::Diff2D srcSize, const NamedVariables& vars, int srcProjection,
                        vigra::Diff2D panoSize, int panoProjection,
                        const std::vector<double>& panoProjectionParameters, double panoHfov);
  State& state() const;

  // libpano13's descriptions, parameter block and step list, kept in place (its steps point
  // into them and some write precomputed values into them on first use).
  static constexpr std::size_t stateSize = 6144;
  alignas(16) mutable unsigned char storage_[stateSize];
  double inputHalfWidth_ = 0.0;
  double inputHalfHeight_ = 0.0;
  double outputHalfWidth_ = 0.0;
  double outputHalfHeight_ = 0.0;
  const detail::Pano13Step* steps_ = nullptr;  // into storage_ once initialised
};

template <class Document>
void Transform::initPanoToImage(const Document& pano, unsigned imageNumber, const PanoramaOptions& options,
                                vigra::Diff2D size) {
  const auto& image = pano.imageAt(imageNumber);
  const vigra::Diff2D own = image.getSize();
  const vigra::Diff2D src = (size.x == 0 && size.y == 0) ? own : size;
  buildPanoToImageStack(src, pano.variableTableOfImage(imageNumber), image.getProjection(),
                        vigra::Diff2D(static_cast<int>(options.width), static_cast<int>(options.height)), options.projection,
                        options.projectionParameters, options.hfov, own);
}

template <class Document>
void Transform::initImageToPano(const Document& pano, unsigned imageNumber, const PanoramaOptions& options,
                                vigra::Diff2D size) {
  const auto& image = pano.imageAt(imageNumber);
  const vigra::Diff2D own = image.getSize();
  const vigra::Diff2D src = (size.x == 0 && size.y == 0) ? own : size;
  buildImageToPanoStack(src, pano.variableTableOfImage(imageNumber), image.getProjection(),
                        vigra::Diff2D(static_cast<int>(options.width), static_cast<int>(options.height)), options.projection,
                        options.projectionParameters, options.hfov, own);
}

}  // namespace PTools
}  // namespace ZerivBase
