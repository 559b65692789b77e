/*
 * Finds scale-space extrema in one image and returns them as a linked list of records. Detect
 * makes the first base image, ProcessOctave derives the blurred and difference images from it, and
 * ScanOctave turns extrema into records before Detect halves the image. Octaves reuse the same
 * work images, so they run one after another and only the loops within them are shared among
 * threads. mutex_ guards the record pool, scratch lists and visited marks that those loops share.
 */
#include "stitch/zsift/SiftDetector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/large_block.h"
#include "platform/processors.h"
#include "stitch/zsift/Atan2Float4.h"
#include "stitch/zsift/Float4.h"

namespace zsift {

namespace {

constexpr std::size_t kMinScratchBytes = 100000;
constexpr std::size_t kScratchAlignment = 16;
constexpr int kKernelSpare = 8;
// Below this many pixels a loop costs less than waking the team.
constexpr int kMinParallelPixels = 128 * 128;

// std::aligned_alloc wants a multiple of the alignment, so 76 bytes at alignment 16 become 80. The
// result is released with std::free.
float* alignedFloats(std::size_t bytes, std::size_t alignment) {
  bytes = (bytes + alignment - 1) / alignment * alignment;
  void* p = std::aligned_alloc(alignment, bytes);
  if (!p) throw std::bad_alloc();
  return static_cast<float*>(p);
}

}  // namespace

SiftDetector::SiftDetector(int threads)
    : team_(threads > 0 ? threads : platform::processorCount()) {}

int SiftDetector::teamFor(int rows, int cols) const {
  return static_cast<long long>(rows) * cols >= kMinParallelPixels ? team_.size() : 1;
}

// Moves the records without freeing them, so a list returned by Detect ends with the next call:
// TakeRecord hands the same records out again.
void SiftDetector::RecycleFeatures() {
  for (SiftFeature* f = features_; f;) {
    SiftFeature* next = f->next;
    pool_.push_back(f);
    f = next;
  }
  features_ = nullptr;
}

SiftDetector::~SiftDetector() {
  RecycleFeatures();
  for (SiftFeature* f : pool_) delete f;
  for (float* p : scratchAll_) std::free(p);
  for (auto& k : kernels_) std::free(k.second);
  freeSiftPixels(workBlock_);
  for (SiftImage* img : images_) {
    freeSiftPixels(img->pixels);
    delete img;
  }
}

SiftImage* SiftDetector::NewImage(int rows, int cols) {
  auto* img = new SiftImage;
  try {
    img->pixels = allocateSiftPixels(rows, cols);
  } catch (...) {
    delete img;
    throw;
  }
  img->reshape(rows, cols);
  images_.push_back(img);
  return img;
}

void SiftDetector::EnsureWork(int rows, int cols) {
  const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  if (!workBlock_ || pixels > workPixels_) {
    // Each image starts on a vector-aligned boundary with the spare room after its last pixel.
    constexpr std::size_t kSpare = 32;
    // A multiple of 32 floats keeps each image 128-byte aligned. For 1000 pixels room is 1088 and
    // workPixels_ 1056, so a later image of 1056 pixels still fits with 32 spare floats behind it.
    const std::size_t room = (pixels + 2 * kSpare + 31) / 32 * 32;
    if (room > SIZE_MAX / sizeof(float) / kWorkImages) throw std::bad_alloc();
    float* block = static_cast<float*>(
        platform::allocateLargeBlock(room * kWorkImages * sizeof(float), 128));
    freeSiftPixels(workBlock_);
    workBlock_ = block;
    workPixels_ = room - kSpare;
    for (int i = 0; i < kWorkImages; ++i) work_[i].pixels = workBlock_ + room * i;
  }
  for (SiftImage& img : work_) img.reshape(rows, cols);
}

SiftImage& SiftDetector::InputImage(int rows, int cols) {
  EnsureWork(std::max(rows, 0), std::max(cols, 0));
  return work_[0];
}

// Growing frees every buffer, lent ones included, so none may be out between TakeScratch and
// ReturnScratch. TakeScratch then allocates buffers of the new size as threads ask for them.
void SiftDetector::EnsureScratch(std::size_t bytes) {
  bytes = std::max(bytes, kMinScratchBytes);
  if (bytes <= scratchBytes_) return;
  for (float* p : scratchAll_) std::free(p);
  scratchAll_.clear();
  scratch_.clear();
  scratchBytes_ = bytes;
}

float* SiftDetector::TakeScratch() {
  float* buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!scratch_.empty()) {
      buffer = scratch_.back();
      scratch_.pop_back();
    } else {
      buffer = alignedFloats(scratchBytes_, kScratchAlignment);
      scratchAll_.push_back(buffer);
    }
  }
  return buffer;
}

void SiftDetector::ReturnScratch(float* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  scratch_.push_back(buffer);
}

SiftFeature* SiftDetector::TakeRecord() {
  SiftFeature* record = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pool_.empty()) {
      record = pool_.back();
      pool_.pop_back();
    } else {
      record = new SiftFeature;
    }
  }
  return record;
}

void SiftDetector::ReturnRecord(SiftFeature* record) {
  std::lock_guard<std::mutex> lock(mutex_);
  pool_.push_back(record);
}

// Taps are scaled to a sum of one. kernels_ has no lock, so this must run outside the parallel
// loops, as it does in GaussianBlur. The returned pointer stays valid until the destructor.
const float* SiftDetector::Kernel(float sigma, int* length) {
  for (auto& entry : kernels_) {
    if (std::fabs(entry.first - sigma) < 0.001f) {
      // The length comes from the cached sigma, not the requested one: truncation could give the
      // two different lengths, and the array was sized for the cached one.
      int n = static_cast<int>(8.f * entry.first + 1.f);
      n = std::max(n, 3);
      if (n % 2 == 0) ++n;
      *length = n;
      return entry.second;
    }
  }
  // A sigma of 1.226 gives 10.8, cut to 10 and raised to 11 taps, so h is 5. An odd count is
  // needed for a centre tap.
  int n = static_cast<int>(8.f * sigma + 1.f);
  n = std::max(n, 3);
  if (n % 2 == 0) ++n;
  const int h = (n - 1) / 2;
  float* w = alignedFloats((n + kKernelSpare) * sizeof(float), kScratchAlignment);
  float sum = 0.f;
  for (int i = -h; i <= h; ++i) {
    w[i + h] = std::exp(-static_cast<float>(i * i) / (2.f * sigma * sigma));
    sum += w[i + h];
  }
  for (int i = 0; i < n; ++i) w[i] /= sum;
  for (int i = n; i < n + kKernelSpare; ++i) w[i] = 0.f;
  kernels_.emplace(sigma, w);
  *length = n;
  return w;
}

SiftFeature* SiftDetector::Detect(const SiftImage& image) {
  octaves_ = 0;
  RecycleFeatures();
  if (image.rows <= 0 || image.cols <= 0) return features_;
  // The input may be the detector's own: a larger block is then not needed.
  if (&image != &work_[0]) EnsureWork(image.rows, image.cols);
  SiftImage* base = &work_[1];
  base->reshape(image.rows, image.cols);
  // Blurs add in squares: sqrt(1.6 * 1.6 - 0.5 * 0.5) = 1.52 takes the input from 0.5 to 1.6.
  const float preBlur = std::sqrt(kSigma0 * kSigma0 - kInputBlur * kInputBlur);
  GaussianBlur(*base, image, preBlur);

  // With three scales, gauss_[0..5] are work_[1..6], dog_[1..3] are work_[7..9] and ori_ is
  // work_[10]. The base must be blurred before this point's images are used, because mag_ takes
  // work_[0], which may be the input.
  for (int i = 1; i < kScales + 3; ++i) gauss_[i] = &work_[1 + i];
  dog_[0] = base;
  for (int i = 1; i < kScales + 1; ++i) dog_[i] = &work_[kScales + 3 + i];
  dog_[kScales + 1] = gauss_[kScales + 2];
  mag_ = &work_[0];
  ori_ = &work_[2 * kScales + 4];
  for (int i = 1; i < kWorkImages; ++i) work_[i].reshape(image.rows, image.cols);
  visited_.assign(static_cast<std::size_t>(image.rows) * image.cols, 0);

  int f = 1;
  while (base->rows >= kMinOctaveSide && base->cols >= kMinOctaveSide) {
    const SiftImage* next = ProcessOctave(base, f);
    // The next octave keeps every second pixel; image S already has twice the base blur.
    const int rows = base->rows / 2;
    // An odd last row or column is dropped: 27 becomes 13, read from 0, 2 and so on up to 24.
    const int cols = base->cols / 2;
    base->reshape(rows, cols);
    for (int i = 0; i < rows; ++i) {
      const float* in = next->row(2 * i);
      float* out = base->row(i);
      for (int j = 0; j < cols; ++j) out[j] = in[2 * j];
    }
    f *= 2;
  }
  return features_;
}

SiftImage* SiftDetector::ProcessOctave(SiftImage* base, int f) {
  ++octaves_;
  const float k = std::pow(2.f, 1.f / kScales);
  // Going from sigma to k * sigma takes an extra blur of sigma * sqrt(k * k - 1). With k = 1.26,
  // the first step blurs 1.6 by 1.226 and reaches 2.016.
  const float c = std::sqrt(k * k - 1.f);
  float sigma = kSigma0;
  const int rows = base->rows;
  const int cols = base->cols;
  gauss_[0] = base;
  for (int i = 1; i < kScales + 3; ++i) {
    GaussianBlur(*gauss_[i], *gauss_[i - 1], sigma * c);
    // The blur must come before the subtraction, since d can be the same image as a or b. At i = 1
    // it overwrites the base, which gauss_[1] has already used; at i = 5 it overwrites gauss_[5],
    // which no later blur reads.
    SiftImage& d = *dog_[i - 1];
    d.reshape(rows, cols);
    const SiftImage& a = *gauss_[i - 1];
    const SiftImage& b = *gauss_[i];
    team_.forChunks(0, rows, 32, [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
      const float* pa = a.row(r);
      const float* pb = b.row(r);
      float* pd = d.row(r);
      int j = 0;
      for (; j + 4 <= cols; j += 4) store4(pd + j, load4(pa + j) - load4(pb + j));
      for (; j < cols; ++j) pd[j] = pa[j] - pb[j];
    }
    }, teamFor(rows, cols));
    sigma *= k;
  }
  ScanOctave(f);
  return gauss_[kScales];
}

void SiftDetector::ComputeGradients(const SiftImage& g) {
  const int rows = g.rows;
  const int cols = g.cols;
  mag_->reshape(rows, cols);
  ori_->reshape(rows, cols);
  team_.forChunks(0, rows, 16, [&](int r0, int r1) {
  for (int r = r0; r < r1; ++r) {
    const float* cur = g.row(r);
    // One-sided differences at the first and last row and column count twice.
    const float* up = r > 0 ? g.row(r - 1) : cur;
    const float* down = r + 1 < rows ? g.row(r + 1) : cur;
    const bool rowEdge = r == 0 || r + 1 == rows;
    float* m = mag_->row(r);
    float* o = ori_->row(r);
    auto one = [&](int c) {
      const int left = c > 0 ? c - 1 : c;
      const int right = c + 1 < cols ? c + 1 : c;
      float gx = cur[right] - cur[left];
      if (left == c || right == c) gx = 2.f * gx;
      // The row above minus the row below: angles are measured with y pointing up, although row
      // numbers grow downwards.
      float gy = up[c] - down[c];
      if (rowEdge) gy = 2.f * gy;
      m[c] = std::sqrt(gx * gx + gy * gy);
      o[c] = std::atan2(gy, gx);
    };
    one(0);
    int c = 1;
    // The last lane reads column c + 4 as its right neighbour, so that column must exist. With 10
    // columns, vectors cover 1 to 4 and 5 to 8, and column 9 is left to the scalar loop.
    for (; c + 4 < cols; c += 4) {
      const Float4 gx = load4(cur + c + 1) - load4(cur + c - 1);
      Float4 gy = load4(up + c) - load4(down + c);
      if (rowEdge) gy = splat4(2.f) * gy;
      store4(m + c, sqrt4(gx * gx + gy * gy));
      store4(o + c, atan2Float4(gy, gx));
    }
    for (; c < cols; ++c) one(c);
  }
  }, teamFor(rows, cols));
}

// Needs a neighbour on every side of (r, c). Ties pass, so adjacent equal pixels can both become
// candidates; a zero centre is tested as a minimum.
bool SiftDetector::IsLocalExtremum(float v, const SiftImage& img, int r, int c) {
  for (int dr = -1; dr <= 1; ++dr) {
    const float* p = img.row(r + dr) + c;
    for (int dc = -1; dc <= 1; ++dc) {
      if (v > 0.f ? p[dc] > v : p[dc] < v) return false;
    }
  }
  return true;
}

int SiftDetector::ExtremumLanes(const SiftImage& d, const SiftImage& below,
                                const SiftImage& above, int r, int c0, int lanes) {
  const Float4 v = load4(d.row(r) + c0);
  const Float4 magnitude = v < 0.f ? -v : v;
  Int4 keep = magnitude > kPrefilter;
  if (lanes < 4) keep &= Int4{0, 1, 2, 3} < lanes;
  // The same tests as IsLocalExtremum: no greater value around a positive centre, no
  // smaller one around the others; the centre itself and ties pass. Flipping the sign of
  // the others' lanes (exact, and NaN stays NaN) turns both into one test.
  const Int4 flip = ~(v > 0.f) & Int4{INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  // A centre of -5 beside a neighbour of -3 becomes 5 beside 3, so a minimum passes the same test
  // as a maximum.
  const Float4 centre = reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) ^ flip);
  for (const SiftImage* img : {&d, &below, &above}) {
    for (int dr = -1; dr <= 1 && laneBits(keep); ++dr) {
      const float* p = img->row(r + dr) + c0;
      for (int dc = -1; dc <= 1; ++dc) {
        const Float4 n = reinterpret_cast<Float4>(reinterpret_cast<Int4>(load4(p + dc)) ^ flip);
        keep &= ~(n > centre);
      }
    }
  }
  return laneBits(keep);
}

// Compares the two principal curvatures without computing them or dividing. With dxy = 0,
// curvatures -10 and -2 pass (2420 > 1440), while -10 and -1 fail (1210 on both sides). Opposite
// signs make det negative and fail.
bool SiftDetector::PassesEdgeTest(const SiftImage& img, int r, int c) {
  const float p = img.at(r, c);
  const float dxx = img.at(r, c - 1) + img.at(r, c + 1) - 2.f * p;
  const float dyy = img.at(r - 1, c) + img.at(r + 1, c) - 2.f * p;
  const float dxy = ((img.at(r + 1, c + 1) - img.at(r + 1, c - 1)) -
                     (img.at(r - 1, c + 1) - img.at(r - 1, c - 1))) / 4.f;
  const float tr = dxx + dyy;
  const float det = dxx * dyy - dxy * dxy;
  const float e1 = kEdgeRatio + 1.f;
  return det * e1 * e1 > kEdgeRatio * tr * tr;
}

// Fits a quadratic by central differences and solves H x = -g for the offset in scale, row and
// column. Along one axis, values 1, 4, 3 give g = 1 and h = -4, hence an offset of 0.25 and a
// value of 4 + 0.25 / 2 = 4.125.
SiftDetector::Interpolation SiftDetector::InterpolateExtremum(const SiftImage& prev,
                                                              const SiftImage& cur,
                                                              const SiftImage& next, int r,
                                                              int c) {
  const double p = cur.at(r, c);
  double g[3] = {(next.at(r, c) - prev.at(r, c)) / 2.0,
                 (cur.at(r + 1, c) - cur.at(r - 1, c)) / 2.0,
                 (cur.at(r, c + 1) - cur.at(r, c - 1)) / 2.0};
  const double hss = next.at(r, c) + prev.at(r, c) - 2.0 * p;
  const double hrr = cur.at(r + 1, c) + cur.at(r - 1, c) - 2.0 * p;
  const double hcc = cur.at(r, c + 1) + cur.at(r, c - 1) - 2.0 * p;
  const double hsr = ((next.at(r + 1, c) - next.at(r - 1, c)) -
                      (prev.at(r + 1, c) - prev.at(r - 1, c))) / 4.0;
  const double hsc = ((next.at(r, c + 1) - next.at(r, c - 1)) -
                      (prev.at(r, c + 1) - prev.at(r, c - 1))) / 4.0;
  const double hrc = ((cur.at(r + 1, c + 1) - cur.at(r + 1, c - 1)) -
                      (cur.at(r - 1, c + 1) - cur.at(r - 1, c - 1))) / 4.0;
  double a[3][4] = {{hss, hsr, hsc, -g[0]}, {hsr, hrr, hrc, -g[1]}, {hsc, hrc, hcc, -g[2]}};
  // Gaussian elimination with partial pivoting (first row wins ties); a singular matrix
  // gives non-finite offsets, which RefineExtremum rejects.
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 3; ++row)
      if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
    if (pivot != col)
      for (int k = 0; k < 4; ++k) std::swap(a[col][k], a[pivot][k]);
    for (int row = col + 1; row < 3; ++row) {
      const double factor = a[row][col] / a[col][col];
      for (int k = col; k < 4; ++k) a[row][k] -= factor * a[col][k];
    }
  }
  double x[3];
  for (int row = 2; row >= 0; --row) {
    double sum = a[row][3];
    for (int k = row + 1; k < 3; ++k) sum -= a[row][k] * x[k];
    x[row] = sum / a[row][row];
  }
  Interpolation out;
  out.xs = static_cast<float>(x[0]);
  out.xr = static_cast<float>(x[1]);
  out.xc = static_cast<float>(x[2]);
  out.value = static_cast<float>(p + (g[0] * x[0] + g[1] * x[1] + g[2] * x[2]) / 2.0);
  return out;
}

bool SiftDetector::IsAcceptable(const Interpolation& ip) {
  // NaN offsets would pass the magnitude tests.
  if (!std::isfinite(ip.xs) || !std::isfinite(ip.xr) || !std::isfinite(ip.xc) ||
      !std::isfinite(ip.value))
    return false;
  // The contrast limit applies to the interpolated value, which can exceed the pixel's own, so a
  // pixel of 0.009 that passed the pre-filter may still qualify.
  return !(std::fabs(ip.xs) > kRejectOffset || std::fabs(ip.xr) > kRejectOffset ||
           std::fabs(ip.xc) > kRejectOffset || std::fabs(ip.value) < kContrast);
}

// Steps to a neighbouring pixel, at most five times, while the fitted offset exceeds 0.6. Only row
// and column move; they stay at least 3 from the first and 2 from the last, so neighbour reads
// remain inside the image.
SiftFeature* SiftDetector::RefineExtremum(int s, int r, int c, int f, SiftFeature* list) {
  const int rows = dog_[s]->rows;
  const int cols = dog_[s]->cols;
  Interpolation ip{};
  for (int moves = 0;; ++moves) {
    ip = InterpolateExtremum(*dog_[s - 1], *dog_[s], *dog_[s + 1], r, c);
    int nr = r;
    if (ip.xr > kMoveThreshold && r < rows - 3)
      nr = r + 1;
    else if (ip.xr < -kMoveThreshold && r > 3)
      nr = r - 1;
    int nc = c;
    if (ip.xc > kMoveThreshold && c < cols - 3)
      nc = c + 1;
    else if (ip.xc < -kMoveThreshold && c > 3)
      nc = c - 1;
    // Leaving before r and c change keeps ip the fit made at that very pixel, so r + ip.xr and c +
    // ip.xc match. NaN offsets propose no move and end the loop too.
    if (moves == kMaxMoves || (nr == r && nc == c)) break;
    r = nr;
    c = nc;
  }
  if (!IsAcceptable(ip)) return list;
  bool taken = false;
  // Marks last for the whole octave: a pixel that gave a point at one scale gives none at another.
  // The lock must end before AssignOrientations, which reaches TakeRecord and would lock the same
  // non-recursive mutex again.
  std::uint8_t& mark = visited_[static_cast<std::size_t>(r) * cols + c];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mark)
      taken = true;
    else
      mark = 1;
  }
  if (taken) return list;
  const float sigma = std::pow(2.f, (s + ip.xs) / kScales) * kSigma0;
  return AssignOrientations(*mag_, *ori_, f, sigma, r + ip.xr, c + ip.xc, list);
}

void SiftDetector::ScanOctave(int f) {
  const int rows = dog_[0]->rows;
  const int cols = dog_[0]->cols;
  std::fill_n(visited_.begin(), static_cast<std::size_t>(rows) * cols, 0);
  rowLists_.assign(static_cast<std::size_t>(std::max(rows, 0)), nullptr);
  for (int i = 1; i <= kScales; ++i) {
    // mag_ and ori_ hold one scale at a time, so the points of scale i must get their orientations
    // and descriptors within this pass.
    ComputeGradients(*gauss_[i]);
    const SiftImage& d = *dog_[i];
    const SiftImage& below = *dog_[i - 1];
    const SiftImage& above = *dog_[i + 1];
    team_.forChunks(kBorder, rows - kBorder, 8, [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
      SiftFeature* rowList = nullptr;
      const int last = cols - kBorder - 1;
      for (int c0 = kBorder; c0 <= last; c0 += 4) {
        // Candidates of four columns at once, then one by one in column order.
        for (int bits = ExtremumLanes(d, below, above, r, c0, last - c0 + 1); bits;
             bits &= bits - 1) {
          const int c = c0 + __builtin_ctz(bits);
          if (!PassesEdgeTest(d, r, c)) continue;
          rowList = RefineExtremum(i, r, c, f, rowList);
        }
      }
      // Stored even when null; otherwise the previous scale's list would stay here and be linked a
      // second time.
      rowLists_[static_cast<std::size_t>(r)] = rowList;
    }
    }, teamFor(rows, cols));
    // Linked in row order, not in the order the threads finish: the matching that follows
    // depends on the order of the key points.
    for (int r = kBorder; r < rows - kBorder; ++r) {
      SiftFeature* rowList = rowLists_[static_cast<std::size_t>(r)];
      if (!rowList) continue;
      // Each row's list goes in front of features_, so later rows, scales and octaves come first
      // in the result.
      SiftFeature* tail = rowList;
      while (tail->next) tail = tail->next;
      tail->next = features_;
      features_ = rowList;
    }
  }
}

}  // namespace zsift
