#include "stitch/PanoramaSizes.h"

#include "algorithms/PTools/Transform.h"
#include "algorithms/basic/PanoramaCoverage.h"
#include "algorithms/optimizer/ImageScale.h"
#include "panodata/FullSphereSize.h"
#include "panodata/PanoramaOptions.h"
#include "panodata/SrcPanoImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOutlinePoints = 512;  // per photo: well under a pixel apart at any crop size
constexpr unsigned kScaleWidth = 30000;

// Points along the edge of what the photo contributes: its crop circle or rectangle.
std::vector<ZerivBase::DoublePoint> cropOutline(const ZerivBase::SrcPanoImage& image) {
  vigra::Rect2D crop = image.getCropRect();
  if (crop.isEmpty()) crop = vigra::Rect2D(image.getSize());
  std::vector<ZerivBase::DoublePoint> points;
  points.reserve(kOutlinePoints);
  if (image.isCircularCropProjection()) {
    const double cx = (crop.left() + crop.right() - 1) / 2.0, cy = (crop.top() + crop.bottom() - 1) / 2.0;
    const double r = std::min(crop.width(), crop.height()) / 2.0;
    for (int i = 0; i < kOutlinePoints; ++i) {
      const double a = 2 * kPi * i / kOutlinePoints;
      points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return points;
  }
  const double x0 = crop.left(), y0 = crop.top(), x1 = crop.right() - 1, y1 = crop.bottom() - 1;
  const int side = kOutlinePoints / 4;
  for (int i = 0; i < side; ++i) {
    const double t = double(i) / side;
    points.emplace_back(x0 + t * (x1 - x0), y0);
    points.emplace_back(x1, y0 + t * (y1 - y0));
    points.emplace_back(x1 - t * (x1 - x0), y1);
    points.emplace_back(x0, y1 - t * (y1 - y0));
  }
  return points;
}

// The covered run of the 360 one-degree columns (or rows) after the widest uncovered gap:
// first covered index and count; count 0 when nothing is covered.
struct Run {
  int first = 0, count = 0;
};
Run coveredRun(const std::vector<bool>& covered, bool circular) {
  const int n = static_cast<int>(covered.size());
  int coveredCount = static_cast<int>(std::count(covered.begin(), covered.end(), true));
  if (coveredCount == 0) return {};
  if (coveredCount == n) return {0, n};
  if (!circular) {
    const int first = static_cast<int>(std::find(covered.begin(), covered.end(), true) - covered.begin());
    const int last = n - 1 - static_cast<int>(std::find(covered.rbegin(), covered.rend(), true) - covered.rbegin());
    return {first, last - first + 1};
  }
  int bestStart = 0, bestLength = 0;
  for (int start = 0; start < n; ++start) {
    if (covered[start] || !covered[(start + n - 1) % n]) continue;  // a gap begins here
    int length = 0;
    while (length < n && !covered[(start + length) % n]) ++length;
    if (length > bestLength) bestStart = start, bestLength = length;
  }
  return {(bestStart + bestLength) % n, n - bestLength};
}

}  // namespace

PanoramaSizes ComputePanoramaSizes(const ZerivBase::PanoramaData& document) {
  PanoramaSizes sizes;
  const ZerivBase::UIntSet images = document.getActiveImageSet();
  if (images.empty()) return sizes;
  ZerivBase::PanoramaOptions options = document.outputOptions();
  ZerivBase::setFullSphereWidth(options, kScaleWidth);
  double scale = 0;
  for (unsigned i : images) {
    const double s = ZerivBase::computeImageScale(document.imageCopy(i), options);
    if (s > scale) scale = s;  // a failed mapping (NaN) does not count
  }
  const double width = std::round(scale * kScaleWidth);
  if (!(width >= 2) || width > INT_MAX - 1) return sizes;
  ZerivBase::setFullSphereWidth(options, static_cast<unsigned>(width));
  sizes.fullWidth = static_cast<int>(options.width);
  sizes.fullHeight = static_cast<int>(options.height);

  // Whole degrees tell which side the content lies on and whether it reaches a pole or runs
  // all the way round; the photos' outlines then give its edges to the pixel.
  const ZerivBase::CoverageMask mask = ZerivBase::geometricCoverage(document, images);
  std::vector<bool> columns(ZerivBase::coverageWidth, false), rows(ZerivBase::coverageHeight, false);
  for (int y = 0; y < ZerivBase::coverageHeight; ++y)
    for (int x = 0; x < ZerivBase::coverageWidth; ++x)
      if (mask(x, y)) columns[x] = rows[y] = true;
  const Run across = coveredRun(columns, true), down = coveredRun(rows, false);
  if (across.count == 0) return sizes;

  const double W = sizes.fullWidth, H = sizes.fullHeight;
  const double perColumn = W / ZerivBase::coverageWidth;
  // Panorama columns are counted from half a degree before the run, inside the gap.
  const double origin = (across.first - 0.5) * perColumn;
  double left = W, right = 0, top = H, bottom = 0;
  for (unsigned i : images) {
    const ZerivBase::SrcPanoImage image = document.imageCopy(i);
    ZerivBase::PTools::Transform toPano;
    toPano.initImageToPano(image, options);
    for (const ZerivBase::DoublePoint& p : cropOutline(image)) {
      double x = 0, y = 0;
      if (!toPano.mapImageCoordinate(x, y, p.x, p.y)) continue;
      const double shifted = std::fmod(std::fmod(x - origin, W) + W, W);
      left = std::min(left, shifted), right = std::max(right, shifted);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  const bool allAround = across.count == ZerivBase::coverageWidth;
  sizes.contentWidth = allAround || right < left
                           ? sizes.fullWidth
                           : std::min(sizes.fullWidth, static_cast<int>(std::lround(right - left)) + 1);
  if (down.first == 0) top = 0;
  if (down.first + down.count == ZerivBase::coverageHeight) bottom = H - 1;
  top = std::max(0.0, top), bottom = std::min(H - 1, bottom);
  sizes.contentHeight = bottom < top ? 0 : static_cast<int>(std::lround(bottom - top)) + 1;
  return sizes;
}
