/*
 * Locates the bright disc of a fisheye photo and turns it into a crop. Run settles the lens kind
 * first, since that decides the angles, the edge threshold and the starting radius. For circular
 * kinds, edge pixels are collected from the borders inward, outliers are dropped while the centre
 * is refitted, and the radius is then pulled in to where the picture ends. The circle, its
 * rectangle and the edge points are shared members that each step overwrites, so the rectangle
 * must be derived again after any change to the circle and before the crop record is built.
 */
#include "stitch/lens/FisheyeCircleFinder.h"

#include "stitch/lens/ImageTypeCode.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

namespace {

// The weights add up to 1, so the result is 0 to 255, rounded to the nearest level.
int greyLevel(const unsigned char* p) {
  return static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] + 0.5);
}

// The weights add up to 100, so this scale runs from 0 to 25500; the thresholds in ScanEdges are
// in these units.
double edgeLuminance(const unsigned char* p) { return 22.2015 * p[0] + 70.6655 * p[1] + 7.133 * p[2]; }

}  // namespace

FisheyeCircleFinder::FisheyeCircleFinder(int width, int height) : width_(width), height_(height) {
  // The rectangle starts as the whole frame; left_ and top_ are already 0.
  bottom_ = height;
  right_ = width;
}

// The caller's threshold a reaches the edge scan only for OtherCircular; the circular and drum
// kinds replace it with their own. Their angles are replaced as well, in full or in part.
void FisheyeCircleFinder::Run(const unsigned char* rgb, int a, double hfov, double vfov, int type) {
  hfov_ = hfov;
  vfov_ = vfov;
  if (type < 0) type = ClassifyImageType(rgb, hfov);
  wxLogMessage(" R_ DCN : Image Type is %d", type);
  if (type == ImageType::CircularFisheye) {
    hfov_ = vfov_ = 180;
    a = 24;
  } else if (type == ImageType::DrumFisheye) {
    a = 12;
    // A drum spans 180 degrees along the long side, so the smaller of the given angles goes to the
    // short side, whichever order they came in.
    const double smaller = std::min(hfov, vfov);
    if (width_ >= height_) {
      hfov_ = 180;
      vfov_ = smaller;
    } else {
      hfov_ = smaller;
      vfov_ = 180;
    }
  }
  // Must be set before FindCircle and BuildCropRecord, which both branch on type_.
  type_ = type;

  if (type == ImageType::CircularFisheye || type == ImageType::DrumFisheye || type == ImageType::OtherCircular) {
    FindCircle(rgb, a);
    wxLogMessage("11 left = %d; right = %d; top = %d; bottom = %d", left_, right_, top_, bottom_);
    const int cx = width_ / 2, cy = height_ / 2;
    const int longHalf = std::max(width_, height_) / 2, shortHalf = std::min(width_, height_) / 2;
    if (type == ImageType::DrumFisheye) {
      // A drum's circle must be wider than the short side, yet not much wider than the long one.
      // For 6000 x 4000 a diameter from above 4000 to below 7200 is kept; otherwise a centred
      // circle of radius 3000 is taken.
      const double d = 2 * radius_;
      const bool rejected = width_ >= height_ ? (d <= height_ || d >= 1.2 * width_)
                                              : (d >= 1.2 * height_ || d <= width_);
      if (rejected) setCircle(cx, cy, longHalf);
    }
    // A centre more than 60 pixels from the frame's middle is treated as a failed fit, and the
    // circle is replaced by a centred one that suits its kind.
    if (std::hypot(double(centreX_ - cx), double(centreY_ - cy)) > 60.0)
      setCircle(cx, cy, type == ImageType::DrumFisheye ? longHalf : shortHalf);
    // The circle may have been replaced since FindCircle, and BuildCropRecord compares these edges
    // with the frame.
    rectangleFromCircle();
    wxLogMessage("22 left = %d; right = %d; top = %d; bottom = %d", left_, right_, top_, bottom_);
  }
  BuildCropRecord();
}

int FisheyeCircleFinder::ClassifyImageType(const unsigned char* rgb, double hfov) const {
  // Too small or missing pixels: there are no borders to look at.
  if (!usable(rgb)) return ImageType::Normal;
  const auto px = [&](int x, int y) { return rgb + 3 * (std::size_t(y) * width_ + x); };
  // Row 1 and the last row are averaged together, likewise column 1 and the last column; the
  // divisors below count both lines.
  long rowSum = 0, colSum = 0;
  for (int x = 0; x < width_; ++x) rowSum += greyLevel(px(x, 1)) + greyLevel(px(x, height_ - 1));
  for (int y = 0; y < height_; ++y) colSum += greyLevel(px(1, y)) + greyLevel(px(width_ - 1, y));
  const float rowMean = static_cast<float>(rowSum) / static_cast<float>(2 * width_);
  const float colMean = static_cast<float>(colSum) / static_cast<float>(2 * height_);
  // In a landscape frame a full circle leaves the top and bottom rows mostly dark, while a drum
  // darkens just the sides. The rows are therefore tested first, as a full circle has dark sides
  // too. A portrait frame swaps the roles.
  if (width_ >= height_) {
    if (rowMean < 30) return ImageType::CircularFisheye;
    if (colMean < 30) return ImageType::DrumFisheye;
    return hfov < 80 ? ImageType::Normal : ImageType::FullFrameFisheye;
  }
  if (colMean < 30) return ImageType::CircularFisheye;
  if (rowMean < 30) return ImageType::DrumFisheye;
  if (hfov < 80) return ImageType::Normal;
  // Only a portrait frame with bright borders is called a drum on its angle alone, above 100
  // degrees. An hfov of 0 never gets this far, so the borders decide by themselves.
  return hfov <= 100 ? ImageType::FullFrameFisheye : ImageType::DrumFisheye;
}

void FisheyeCircleFinder::FindCircle(const unsigned char* rgb, int a) {
  centreX_ = width_ / 2;
  centreY_ = height_ / 2;
  // Until a fit says otherwise, the circle fills the frame the way its kind suggests.
  radius_ = (type_ == ImageType::DrumFisheye ? std::max(width_, height_) : std::min(width_, height_)) / 2;
  if (usable(rgb)) {
    ScanEdges(rgb, a);
    // Over 80 points are pruned, 8 to 80 are fitted as they are, and fewer than 8 leave the
    // starting circle untouched.
    if (points_.size() > 80) {
      PruneEdgePoints();
    } else if (points_.size() >= 8) {
      // Too few points to prune, enough to fit.
      RefineCentre();
      double sum = 0;
      for (const auto& p : points_) sum += double(p.x - centreX_) * (p.x - centreX_) + double(p.y - centreY_) * (p.y - centreY_);
      radius_ = static_cast<int>(std::sqrt(sum / points_.size()) + 0.5);
    }
    // Needs the fitted centre and radius, because it samples the brightness around that circle.
    if (points_.size() >= 8) radius_ = PictureRadius(rgb);
  }
  rectangleFromCircle();
}

double FisheyeCircleFinder::PictureRadius(const unsigned char* rgb) const {
  // The edges lie where the lens's dark rim meets the frame; the picture ends where the rim
  // starts to darken it. Each ray is scaled from the frame's black (0) to its own scene (1),
  // and their median tells the rim from the scene; a line through the inner part of the
  // profile follows the lens's own gentle falloff.
  constexpr double kStep = 0.5, kInside = 24, kOutside = 6, kFitTo = 14, kDrop = 0.05;
  constexpr int kRays = 720, kMinRays = 32;
  const double R = radius_;
  // The rays start 24 pixels inside the circle; at a radius of 48 or less that would reach too
  // close to the centre, so the radius is kept.
  if (!usable(rgb) || R <= 2 * kInside) return R;
  // 30 pixels in half-pixel steps make 61 samples, from R - 24 to R + 6.
  const int samples = static_cast<int>((kInside + kOutside) / kStep) + 1;
  const auto at = [&](int i) { return R - kInside + i * kStep; };
  // Bilinear mix of the four pixels around (x, y). It reads column x0 + 1 and row y0 + 1, which is
  // why a ray must stay below width_ - 1 and height_ - 1.
  const auto grey = [&](double x, double y) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const auto g = [&](int xx, int yy) { return double(greyLevel(rgb + 3 * (std::size_t(yy) * width_ + xx))); };
    return (g(x0, y0) * (1 - fx) + g(x0 + 1, y0) * fx) * (1 - fy) + (g(x0, y0 + 1) * (1 - fx) + g(x0 + 1, y0 + 1) * fx) * fy;
  };
  std::vector<std::vector<double>> columns(samples);
  std::vector<double> ray(samples);
  for (int k = 0; k < kRays; ++k) {
    const double a = 2 * 3.14159265358979323846 * k / kRays, c = std::cos(a), s = std::sin(a);
    bool inside = true;
    for (int i = 0; i < samples && inside; ++i) {
      const double x = centreX_ + at(i) * c, y = centreY_ + at(i) * s;
      inside = x >= 0 && y >= 0 && x < width_ - 1 && y < height_ - 1;
      if (inside) ray[i] = grey(x, y);
    }
    // A ray that leaves the frame is dropped whole, so all columns hold the same number of values.
    if (!inside) continue;
    double scene = 0;
    int sceneCount = 0;
    // The 13 innermost samples, up to R - 18, give the ray's scene brightness.
    for (int i = 0; at(i) <= R - kInside + 6; ++i, ++sceneCount) scene += ray[i];
    scene /= sceneCount;
    double frame = ray[samples - 1];
    // The darkest sample from R - 4 outward stands for the frame, so one bright speck outside the
    // circle does not raise it.
    for (int i = samples - 1; at(i) >= R - 4; --i) frame = std::min(frame, ray[i]);
    if (scene - frame < 30) continue;  // a dark scene there shows no rim
    // With a scene of 130 and a frame of 10, a grey of 70 becomes 0.5, which makes bright and dim
    // rays comparable. The contrast test above keeps the divisor at 30 or more.
    for (int i = 0; i < samples; ++i) columns[i].push_back((ray[i] - frame) / (scene - frame));
  }
  // Looking at the first column is enough, as the others are equally long. It also guarantees that
  // the medians below have values.
  if (static_cast<int>(columns[0].size()) < kMinRays) return R;
  std::vector<double> profile(samples);
  for (int i = 0; i < samples; ++i) {
    std::vector<double>& v = columns[i];
    // Puts the middle value in place without sorting the rest; with an even count it is the upper
    // of the two middle values.
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    profile[i] = v[v.size() / 2];
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  // Least-squares line through the 21 samples from R - 24 to R - 14, a zone taken to lie inside
  // the picture.
  for (int i = 0; at(i) <= R - kFitTo; ++i, ++n) {
    sx += at(i), sy += profile[i], sxx += at(i) * at(i), sxy += at(i) * profile[i];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), level = (sy - slope * sx) / n;
  double picture = R;
  for (int i = 0; i < samples; ++i) {
    if (at(i) <= R - kFitTo) continue;
    // The first sample more than 0.05 below the line marks the rim, and the picture ends one step
    // before it. With R = 500 and the drop at 495.5, picture is 495 and the result 494. The result
    // stays between R - 12 and R.
    if (profile[i] < level + slope * at(i) - kDrop) {
      picture = at(i) - kStep;
      break;
    }
  }
  // A pixel's own extent and the sampler's reach: one pixel more inside.
  return std::min(R, std::max(R - kInside / 2, std::floor(picture) - 1));
}

void FisheyeCircleFinder::ScanEdges(const unsigned char* rgb, int a) {
  points_.clear();
  if (!usable(rgb)) return;
  // With a = 24 this is 530, about 5 grey levels. isEdge raises it with the brightness of the
  // inner pixel, up to 2.275 times for white, so texture in bright areas is less likely to count.
  const double threshold = 20.0 * a + 50.0;
  const auto lum = [&](int x, int y) { return edgeLuminance(rgb + 3 * (std::size_t(y) * width_ + x)); };
  const auto isEdge = [&](int px, int py, int qx, int qy) {
    const double lq = lum(qx, qy);
    return lq - lum(px, py) > threshold * (1.0 + lq / 20000.0);
  };
  const int hw = width_ / 2, hh = height_ / 2;
  // Every tenth row is walked from both borders towards the middle, and each walk stops at its
  // first rise from dark to bright. That gives at most two points per row, placed on the darker
  // pixel.
  for (int y = 0; y < height_; y += 10) {
    for (int x = 0; x <= hw - 1; ++x)
      if (x + 1 < width_ && isEdge(x, y, x + 1, y)) {
        points_.push_back({x, y});
        break;
      }
    for (int x = width_ - 1; x >= hw + 1; --x)
      if (isEdge(x, y, x - 1, y)) {
        points_.push_back({x, y});
        break;
      }
  }
  // The same walk down and up every tenth column. A 6000 x 4000 photo yields at most 400 * 2 + 600
  // * 2 = 2000 points.
  for (int x = 0; x < width_; x += 10) {
    for (int y = 0; y <= hh - 1; ++y)
      if (y + 1 < height_ && isEdge(x, y, x, y + 1)) {
        points_.push_back({x, y});
        break;
      }
    for (int y = height_ - 1; y >= hh + 1; --y)
      if (isEdge(x, y, x, y - 1)) {
        points_.push_back({x, y});
        break;
      }
  }
}

// The loop ends because 2 percent of 81 or more points, rounded down, is at least one, so every
// pass shortens the list.
void FisheyeCircleFinder::PruneEdgePoints() {
  while (points_.size() > 80) PrunePass(2);
}

// Measures how badly the points fit a circle around (cx, cy): the sum of squared differences
// between their distances and the root mean square distance. It is 0 for a perfect circle, and
// also for no points.
double FisheyeCircleFinder::spreadAround(int cx, int cy) const {
  if (points_.empty()) return 0;
  std::vector<double> dist(points_.size());
  double sumSq = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const double dx = points_[i].x - cx, dy = points_[i].y - cy;
    sumSq += dx * dx + dy * dy;
    dist[i] = std::sqrt(dx * dx + dy * dy);
  }
  const double rms = std::sqrt(sumSq / points_.size());
  double spread = 0;
  for (double d : dist) spread += (d - rms) * (d - rms);
  return spread;
}

// Walks the centre one pixel at a time to the first neighbour with a smaller spread and stops when
// none of the four improves it. Accepting only a strict improvement keeps it from circling between
// equal positions. It starts from the present centre, so successive passes continue from one
// another.
void FisheyeCircleFinder::RefineCentre() {
  static const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  double current = spreadAround(centreX_, centreY_);
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& s : steps) {
      const double candidate = spreadAround(centreX_ + s[0], centreY_ + s[1]);
      if (candidate < current) {
        centreX_ += s[0];
        centreY_ += s[1];
        current = candidate;
        moved = true;
        break;
      }
    }
  }
}

void FisheyeCircleFinder::PrunePass(int percent) {
  if (points_.empty()) return;
  RefineCentre();
  double sumSq = 0;
  for (const auto& p : points_) sumSq += double(p.x - centreX_) * (p.x - centreX_) + double(p.y - centreY_) * (p.y - centreY_);
  // The root mean square distance, rounded to whole pixels; the deviations below are measured from
  // this rounded radius.
  radius_ = static_cast<int>(std::sqrt(sumSq / points_.size()) + 0.5);
  std::vector<double> deviation(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const double d = std::hypot(double(points_[i].x - centreX_), double(points_[i].y - centreY_)) - radius_;
    deviation[i] = d * d;
  }
  std::vector<bool> marked(points_.size(), false);
  // Rounds down: 2 percent of 1000 points is 20, of 49 points none.
  const std::size_t k = points_.size() * static_cast<std::size_t>(percent) / 100;
  for (std::size_t n = 0; n < k; ++n) {
    std::size_t worst = 0;
    double worstValue = 0;
    for (std::size_t i = 0; i < points_.size(); ++i)
      if (deviation[i] > worstValue) {
        worst = i;
        worstValue = deviation[i];
      }
    marked[worst] = true;
    // Zeroing the value lets the next round find the next worst point. If all remaining values are
    // 0, worst stays at index 0.
    deviation[worst] = 0;
  }
  std::vector<EdgePoint> kept;
  kept.reserve(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i)
    if (!marked[i]) kept.push_back(points_[i]);
  points_.swap(kept);
}

// The edges may lie outside the frame, even below 0; they are not clamped here because
// BuildCropRecord uses the overshoot to decide whether to shrink the circle.
void FisheyeCircleFinder::rectangleFromCircle() {
  left_ = static_cast<int>(centreX_ - radius_ + 0.5);
  right_ = static_cast<int>(centreX_ + radius_ + 0.5);
  top_ = static_cast<int>(centreY_ - radius_ + 0.5);
  bottom_ = static_cast<int>(centreY_ + radius_ + 0.5);
}

void FisheyeCircleFinder::BuildCropRecord() {
  cropBlock_.imageWidth = width_;
  cropBlock_.imageHeight = height_;
  const double x = centreX_, y = centreY_, r = radius_;
  if (type_ == ImageType::DrumFisheye) {
    left_ = static_cast<int>(x - r);
    right_ = static_cast<int>(x + r);
    top_ = static_cast<int>(y - r);
    bottom_ = static_cast<int>(y + r);
    // A drum is cropped by its circle along the long side only; the short side keeps the full
    // frame.
    if (width_ >= height_) {
      cropBlock_.cropWidth = right_ - left_;
      cropBlock_.cropHeight = height_;
    } else {
      cropBlock_.cropWidth = width_;
      cropBlock_.cropHeight = bottom_ - top_;
    }
  } else if (type_ == ImageType::CircularFisheye || type_ == ImageType::OtherCircular) {
    // Shrink the circle on the shorter axis, on the side where the centre lies, so the crop
    // stays inside the frame.
    double rr = r;
    if (width_ < height_) {
      if (x > width_ / 2 && right_ > width_) rr = width_ - x;
      if (x <= width_ / 2 && left_ < 0) rr = x;
    } else {
      // In a 6000 x 4000 frame, a centre at y = 2050 with radius 2000 reaches 4050, so the radius
      // shrinks to 1950. The rectangle then runs from 100 to 4000 and the crop is 3900 square. The
      // circle members keep their own values.
      if (y > height_ / 2 && bottom_ > height_) rr = height_ - y;
      if (y <= height_ / 2 && top_ < 0) rr = y;
    }
    left_ = static_cast<int>(x - rr);
    right_ = static_cast<int>(x + rr);
    top_ = static_cast<int>(y - rr);
    bottom_ = static_cast<int>(y + rr);
    cropBlock_.cropWidth = right_ - left_;
    cropBlock_.cropHeight = bottom_ - top_;
  } else {
    left_ = 0;
    right_ = width_;
    top_ = 0;
    bottom_ = height_;
    cropBlock_.cropWidth = width_;
    cropBlock_.cropHeight = height_;
  }
  // A drum's circle may be wider than the frame, so the recorded size is capped; the rectangle
  // itself may still reach beyond it.
  cropBlock_.cropWidth = std::min(cropBlock_.cropWidth, width_);
  cropBlock_.cropHeight = std::min(cropBlock_.cropHeight, height_);
  // A circle without extent would give an empty rectangle; the full frame side is used instead.
  if (left_ >= right_) {
    left_ = 0;
    right_ = width_;
  }
  if (top_ >= bottom_) {
    top_ = 0;
    bottom_ = height_;
  }
}
