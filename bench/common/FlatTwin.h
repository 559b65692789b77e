// How even a set's brightness came out: its photos put on the sphere through the document's
// photometric values (each pixel from the photo whose centre is nearest, so that every step at
// a seam stays), beside the same views shot flat (no exposure steps, no falloff) and put on the
// sphere unchanged. The spread of the ratio of the two, p5 to p95 after a 3 px blur, is what
// the fit left uneven.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "algorithms/PTools/Transform.h"
#include "algorithms/photometric/OverlapSamples.h"
#include "algorithms/photometric/ResponseCurves.h"
#include "algorithms/photometric/ResponseTransform.h"
#include "panodata/Panorama.h"

namespace flat_twin {

// Grey values of an equirectangular panorama of the whole sphere; NaN where no photo is or
// the photo is clipped.
struct Sphere {
  int width = 0, height = 0;
  std::vector<double> grey;
};

inline Sphere compose(const ZerivBase::Panorama& pano, const std::vector<ZerivBase::Photometric::SamplePicture>& pictures,
                      int width = 720) {
  using namespace ZerivBase;
  Sphere out;
  out.width = width;
  out.height = width / 2;
  out.grey.assign(static_cast<std::size_t>(out.width) * out.height, std::numeric_limits<double>::quiet_NaN());
  PanoramaOptions sphere = pano.outputOptions();
  sphere.setProjection(2);
  sphere.setHorizontalFov(360.0);
  sphere.setWidth(out.width);
  sphere.setHeight(out.height);
  Photometric::LUT outputCurve;
  Photometric::fillEmorResponse(pano.outputOptions().outputResponseParams, outputCurve);
  std::vector<double> nearest(out.grey.size(), std::numeric_limits<double>::infinity());
  for (unsigned i = 0; i < pano.getImageCount() && i < pictures.size(); ++i) {
    const Photometric::SamplePicture& pic = pictures[i];
    PTools::Transform toPhoto;
    toPhoto.initPanoToImage(pano, i, sphere, vigra::Diff2D(pic.width, pic.height));
    Photometric::InvResponseTransform<double, double> correct(pano.imageAt(i));
    correct.setOutput(std::exp2(-pano.outputOptions().outputExposureValue), outputCurve, 1.0);
    const double sx = static_cast<double>(pano.imageAt(i).getSize().x) / pic.width;
    const double sy = static_cast<double>(pano.imageAt(i).getSize().y) / pic.height;
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        double px = 0, py = 0;
        if (!toPhoto.mapImageCoordinate(px, py, x, y)) continue;
        if (!(px >= 0 && py >= 0 && px < pic.width - 1 && py < pic.height - 1)) continue;
        const double dx = px - (pic.width - 1) / 2.0, dy = py - (pic.height - 1) / 2.0;
        const std::size_t at = static_cast<std::size_t>(y) * out.width + x;
        const double r2 = dx * dx + dy * dy;
        if (r2 >= nearest[at]) continue;
        nearest[at] = r2;
        const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
        const double fx = px - x0, fy = py - y0;
        vigra::RGBValue<double> v;
        for (int c = 0; c < 3; ++c)
          v[c] = (1 - fy) * ((1 - fx) * pic.at(x0, y0)[c] + fx * pic.at(x0 + 1, y0)[c]) +
                 fy * ((1 - fx) * pic.at(x0, y0 + 1)[c] + fx * pic.at(x0 + 1, y0 + 1)[c]);
        // What the photo lost to clipping, or nearly (where its curve is flat an 8-bit step is a
        // wide range of light), no fit brings back: left out of the comparison.
        const double top = std::max({v[0], v[1], v[2]});
        if (top > 0.93 || top < 0.03) {
          out.grey[at] = std::numeric_limits<double>::quiet_NaN();
          continue;
        }
        const auto r = correct.applyRgb(v, DoublePoint(px * sx, py * sy));
        out.grey[at] = 0.25 * r[0] + 0.5 * r[1] + 0.25 * r[2];
      }
  }
  return out;
}

// A 3 px box blur three times (near a Gaussian), over the covered pixels only.
inline std::vector<double> blurred(const Sphere& s) {
  std::vector<double> v = s.grey, t(v.size());
  for (int pass = 0; pass < 6; ++pass) {
    const bool across = pass % 2 == 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * s.width + x;
        double sum = 0;
        int n = 0;
        for (int d = -1; d <= 1; ++d) {
          const int xx = across ? x + d : x, yy = across ? y : y + d;
          if (xx < 0 || yy < 0 || xx >= s.width || yy >= s.height) continue;
          const double w = v[static_cast<std::size_t>(yy) * s.width + xx];
          if (std::isnan(w)) continue;
          sum += w;
          ++n;
        }
        t[at] = std::isnan(v[at]) || n == 0 ? v[at] : sum / n;
      }
    std::swap(v, t);
  }
  return v;
}

// (p95 - p5) / p50 of stepped over flat, where both are covered and neither is near black or
// clipped.
inline double spread(const Sphere& stepped, const Sphere& flat) {
  const std::vector<double> a = blurred(stepped), b = blurred(flat);
  std::vector<double> ratio;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] > 0.02 && b[k] > 0.02 && b[k] < 0.98 && a[k] < 0.98) ratio.push_back(a[k] / b[k]);
  if (ratio.size() < 20) return std::numeric_limits<double>::quiet_NaN();
  const auto at = [&](double q) {
    const std::size_t k = static_cast<std::size_t>(q * (ratio.size() - 1));
    std::nth_element(ratio.begin(), ratio.begin() + k, ratio.end());
    return ratio[k];
  };
  const double p5 = at(0.05), p50 = at(0.5), p95 = at(0.95);
  return (p95 - p5) / p50;
}

}  // namespace flat_twin
