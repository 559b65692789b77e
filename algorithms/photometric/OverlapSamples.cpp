/*
 * Collects pairs of pixel values that two photos show of the same spot. Each usable photo first
 * gets a Frame, which judges positions in it, and a PhotoGrid of good pixels already mapped onto a
 * common sphere. Then, for each pair of photos whose footprints may meet, the grid points of the
 * lower-numbered one are mapped from the sphere into the other and read there by interpolation.
 * What passes the position and trust tests becomes an OverlapSample, thinned to a limit per pair.
 * Photos without a Frame take no part in the second stage.
 */
#include "algorithms/photometric/OverlapSamples.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "algorithms/PTools/Transform.h"
#include "algorithms/overlap/SphereFootprint.h"
#include "panodata/PanoramaData.h"

namespace ZerivBase {
namespace Photometric {

namespace {

// The sphere the samples meet on: an equirectangular grid, fine enough that no picture pixel
// of a sample is lost to it.
constexpr int kSphereWidth = 3600;

// Where a picture pixel may be compared: inside the crop, off the masks and off the fisheye
// circle's rim, in the photo's own pixel grid.
class Frame {
 public:
  // The picture may be much smaller than the photo, while crop, circle and vignetting centre are
  // in the photo's pixels; the two scales bridge them.
  Frame(const SrcPanoImage& image, const SamplePicture& picture, double rimFraction)
      : m_image(image),
        m_scaleX(static_cast<double>(image.getSize().x) / picture.width),
        m_scaleY(static_cast<double>(image.getSize().y) / picture.height) {
    const vigra::Rect2D crop = image.getCropRect();
    m_circle = image.getCropMode() == 2;
    m_cx = crop.left() + crop.width() / 2.0;
    m_cy = crop.top() + crop.height() / 2.0;
    // The circle is shrunk by rimFraction, so a fraction of 0.1 drops the outer tenth of its
    // radius.
    const double radius = std::min(crop.width(), crop.height()) / 2.0 * (1.0 - rimFraction);
    m_radius2 = radius * radius;
    const DoublePoint centre = image.getRadialVigCorrCenter();
    m_vx = centre.x;
    m_vy = centre.y;
    const double hw = image.getSize().x / 2.0, hh = image.getSize().y / 2.0;
    // Scales squared distances so that 1 is the half diagonal: in a 4000 x 3000 photo that is 2500
    // pixels, and a point 1250 from the centre gets 0.25.
    m_invHalfDiagonal2 = 1.0 / (hw * hw + hh * hh);
  }

  bool usable(double px, double py) const {
    // Pixel positions name pixel centres, hence the half-pixel shifts: at a scale of 10, picture
    // pixel 0 covers photo pixels 0 to 9 and maps to their middle, 4.5.
    const double x = (px + 0.5) * m_scaleX - 0.5, y = (py + 0.5) * m_scaleY - 0.5;
    if (m_circle) {
      const double dx = x - m_cx, dy = y - m_cy;
      if (!(dx * dx + dy * dy < m_radius2)) return false;
    }
    return m_image.isInsideCropArea(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  }

  float radius2(double px, double py) const {
    const double dx = (px + 0.5) * m_scaleX - 0.5 - m_vx, dy = (py + 0.5) * m_scaleY - 0.5 - m_vy;
    return static_cast<float>((dx * dx + dy * dy) * m_invHalfDiagonal2);
  }

 private:
  const SrcPanoImage& m_image;
  double m_scaleX, m_scaleY;
  bool m_circle = false;
  double m_cx = 0, m_cy = 0, m_radius2 = 0;
  double m_vx = 0, m_vy = 0, m_invHalfDiagonal2 = 1;
};

float grey(const float* p) { return 0.25f * p[0] + 0.5f * p[1] + 0.25f * p[2]; }

// A pixel whose channels are all within the trusted range and whose neighbourhood is flat.
bool trusted(const SamplePicture& pic, int x, int y, const SampleRules& rules) {
  // The flatness test reads all eight neighbours, so border pixels cannot be judged and are
  // refused.
  if (x < 1 || y < 1 || x + 1 >= pic.width || y + 1 >= pic.height) return false;
  const float* centre = pic.at(x, y);
  for (int c = 0; c < 3; ++c)
    if (!(centre[c] >= rules.darkest && centre[c] <= rules.brightest)) return false;
  float lo = 2.f, hi = -1.f;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const float g = grey(pic.at(x + dx, y + dy));
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
  // Near an edge, a small error in placement would compare different parts of the scene, and the
  // difference would pass for one of brightness.
  return hi - lo <= rules.edgeRange;
}

// Bilinear value at a real position; false where the 2x2 cell leaves the picture or is not
// trusted at its nearest pixel.
bool sampleAt(const SamplePicture& pic, double x, double y, const SampleRules& rules, float out[3]) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  // The nearest pixel's 3x3 neighbourhood contains the whole 2x2 cell, so this one test covers the
  // flatness of the four pixels blended below.
  if (!trusted(pic, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), rules)) return false;
  if (x0 < 0 || y0 < 0 || x0 + 1 >= pic.width || y0 + 1 >= pic.height) return false;
  const float fx = static_cast<float>(x - x0), fy = static_cast<float>(y - y0);
  const float* a = pic.at(x0, y0);
  const float* b = pic.at(x0 + 1, y0);
  const float* c = pic.at(x0, y0 + 1);
  const float* d = pic.at(x0 + 1, y0 + 1);
  for (int k = 0; k < 3; ++k)
    out[k] = (1 - fy) * ((1 - fx) * a[k] + fx * b[k]) + fy * ((1 - fx) * c[k] + fx * d[k]);
  return true;
}

struct GridPoint {
  int x, y;
  double sx, sy;  // on the sphere
};

struct PhotoGrid {
  std::vector<GridPoint> points;  // trusted, usable pixels and where they land
  SphereFootprint footprint;
};

PhotoGrid gridOf(const PanoramaData& pano, unsigned image, const SamplePicture& pic, const Frame& frame,
                 const PanoramaOptions& sphere, const SampleRules& rules) {
  PhotoGrid grid;
  PTools::Transform toSphere;
  // Set up for the picture's size rather than the photo's, so grid positions go in as picture
  // pixels.
  toSphere.initImageToPano(pano, image, sphere, vigra::Diff2D(pic.width, pic.height));
  grid.footprint = sphereFootprint(toSphere, pic.width, pic.height, kSphereWidth);
  double sx = 0, sy = 0;
  // At least 4 columns, and otherwise no more than the picture has inside its border. A picture of
  // 800 x 600 with 40 columns has a step of 20, thus 30 rows, and its first point at (10, 10).
  const int columns = std::max(4, std::min(rules.gridColumns, pic.width - 2));
  const double step = static_cast<double>(pic.width) / columns;
  const int rows = std::max(2, static_cast<int>(pic.height / step));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const int x = static_cast<int>((c + 0.5) * step);
      const int y = static_cast<int>((r + 0.5) * pic.height / rows);
      // The tests on the picture come first, so rejected pixels cost no transform.
      if (!frame.usable(x, y) || !trusted(pic, x, y, rules)) continue;
      if (toSphere.mapImageCoordinate(sx, sy, x, y)) grid.points.push_back({x, y, sx, sy});
    }
  return grid;
}

}  // namespace

std::vector<OverlapSample> sampleOverlaps(const PanoramaData& pano,
                                          const std::vector<const SamplePicture*>& pictures,
                                          const SampleRules& rules) {
  // A copy of the output options becomes the common sphere, 0.1 degrees per pixel; the panorama's
  // own options stay as they are. Both directions of mapping must use this same sphere, or the
  // grid points would land in the wrong place.
  PanoramaOptions sphere = pano.outputOptions();
  sphere.setProjection(2);
  sphere.setHorizontalFov(360.0);
  sphere.setWidth(kSphereWidth);
  sphere.setHeight(kSphereWidth / 2);

  const UIntSet active = pano.getActiveImageSet();
  // Photos beyond the end of pictures are treated like those without a picture.
  const unsigned n = std::min(pano.getImageCount(), static_cast<unsigned>(pictures.size()));
  std::vector<std::unique_ptr<Frame>> frames(n);
  std::vector<PhotoGrid> grids(n);
  for (unsigned i = 0; i < n; ++i) {
    const SamplePicture* pic = pictures[i];
    // A photo skipped here keeps a null frame, which is how the pair loop recognises it.
    if (!pic || pic->width < 8 || pic->height < 8 || !active.count(i)) continue;
    frames[i] = std::make_unique<Frame>(pano.imageAt(i), *pic, rules.rimFraction);
    grids[i] = gridOf(pano, i, *pic, *frames[i], sphere, rules);
  }

  std::vector<OverlapSample> samples;
  for (unsigned j = 0; j < n; ++j) {
    if (!frames[j]) continue;
    const SamplePicture& pj = *pictures[j];
    PTools::Transform fromSphere;
    fromSphere.initPanoToImage(pano, j, sphere, vigra::Diff2D(pj.width, pj.height));
    // Taking i below j visits each pair once, and fixes side 0 of a sample as the lower-numbered
    // photo.
    for (unsigned i = 0; i < j; ++i) {
      if (!frames[i] || grids[i].points.empty()) continue;
      // Photos whose footprints on the sphere cannot meet are not tried point by point.
      const SphereFootprint& a = grids[i].footprint;
      const SphereFootprint& b = grids[j].footprint;
      // Two cones can meet only if their centres are no farther apart than their reaches together.
      // The extra 0.02 radians, a little over one degree, allows for reach being measured at a
      // limited number of border points.
      if (angleBetween(a.centre, b.centre) > a.reach + b.reach + 0.02) continue;
      const SamplePicture& pi = *pictures[i];
      std::vector<OverlapSample> pair;
      for (const GridPoint& g : grids[i].points) {
        double xj = 0, yj = 0;
        if (!fromSphere.mapImageCoordinate(xj, yj, g.sx, g.sy)) continue;
        // Leaves room for the neighbours that sampleAt reads: below width - 2, a position rounds
        // to width - 2 at most, which still has a pixel to its right. NaN fails the test as well.
        if (!(xj >= 1 && yj >= 1 && xj < pj.width - 2 && yj < pj.height - 2)) continue;
        if (!frames[j]->usable(xj, yj)) continue;
        OverlapSample s;
        if (!sampleAt(pj, xj, yj, rules, s.value[1])) continue;
        s.image[0] = i;
        s.image[1] = j;
        // Grid points are whole pixels that gridOf has already found trusted, so photo i's value
        // is read directly; only photo j needs interpolation.
        const float* vi = pi.at(g.x, g.y);
        std::copy(vi, vi + 3, s.value[0]);
        s.radius2[0] = frames[i]->radius2(g.x, g.y);
        s.radius2[1] = frames[j]->radius2(xj, yj);
        pair.push_back(s);
      }
      // An even thinning keeps the pair's spread over its overlap.
      const std::size_t keep = std::min(pair.size(), rules.perPairLimit);
      // Picks evenly spaced entries: 10 samples cut to 4 keep numbers 0, 2, 5 and 7. With keep at
      // 0 the loop does not run, so nothing is divided by zero.
      for (std::size_t k = 0; k < keep; ++k) samples.push_back(pair[k * pair.size() / keep]);
    }
  }
  return samples;
}

}  // namespace Photometric
}  // namespace ZerivBase
