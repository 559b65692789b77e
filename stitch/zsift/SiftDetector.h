// Difference-of-Gaussian key-point detector for one grey image: octaves of blurred images,
// scale-space extrema, sub-pixel refinement, then orientations and descriptors. One object
// may serve Detect calls one after another: its images, buffers and records are kept for the
// next photo (fresh memory costs the kernel a page clearing per page), and released by its
// destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "stitch/WorkerTeam.h"
#include "stitch/zsift/SiftFeature.h"
#include "stitch/zsift/SiftImage.h"

namespace zsift {

class SiftDetector {
 public:
  static constexpr int kScales = 3;                  // S, scales per octave
  static constexpr float kSigma0 = 1.6f;             // base blur of every octave
  static constexpr float kInputBlur = 0.5f;          // blur assumed in the input
  static constexpr float kContrast = 0.01f;          // on grey levels 0..255
  static constexpr float kPrefilter = 0.8f * 0.01f;  // candidate pre-filter
  static constexpr float kEdgeRatio = 10.f;
  static constexpr int kMinOctaveSide = 13;
  static constexpr int kBorder = 5;
  static constexpr float kMoveThreshold = 0.6f;
  static constexpr float kRejectOffset = 1.5f;
  static constexpr int kMaxMoves = 5;

  // threads: how many work on the image at once, the caller among them; 0 for one per
  // processor this process may use.
  explicit SiftDetector(int threads = 0);
  ~SiftDetector();
  SiftDetector(const SiftDetector&) = delete;
  SiftDetector& operator=(const SiftDetector&) = delete;

  // Returns the head of the finished records (owned by the detector, valid until the next
  // Detect).
  SiftFeature* Detect(const SiftImage& image);

  // About the memory a detector holds for images of rows x cols.
  static std::size_t WorkBytes(int rows, int cols) {
    return static_cast<std::size_t>(kWorkImages) * sizeof(float) *
           (static_cast<std::size_t>(rows > 0 ? rows : 0) * (cols > 0 ? cols : 0) + 64);
  }

  // The detector's input image of rows x cols, kept from call to call; its pixels are not set,
  // and Detect reuses them once the first octave's base is made.
  SiftImage& InputImage(int rows, int cols);

  // Threads that share the loops, the caller among them.
  int threads() const { return team_.size(); }
  // Octaves processed by the last Detect.
  int octaveCount() const { return octaves_; }
  // Images and blur scratch buffers allocated so far; octaves reuse both.
  std::size_t imageCount() const { return images_.size() + (workBlock_ ? kWorkImages : 0); }
  std::size_t scratchCount() const { return scratchAll_.size(); }

  // Creates an image owned by the detector.
  SiftImage* NewImage(int rows, int cols);

  // Separable Gaussian blur; dst and src may be the same image.
  void GaussianBlur(SiftImage& dst, const SiftImage& src, float sigma);

  void ComputeGradients(const SiftImage& gauss);
  static bool IsLocalExtremum(float v, const SiftImage& img, int r, int c);
  static bool PassesEdgeTest(const SiftImage& img, int r, int c);
  // Bit k set when column c0 + k (k < lanes) of difference image d passes the pre-filter
  // and IsLocalExtremum on d and on the difference images below and above.
  static int ExtremumLanes(const SiftImage& d, const SiftImage& below, const SiftImage& above,
                           int r, int c0, int lanes);

  // Offset (s, r, c) and interpolated value of the extremum near (s, r, c).
  struct Interpolation {
    float xs, xr, xc, value;
  };
  // prev, cur and next are the difference images of scales s - 1, s and s + 1.
  static Interpolation InterpolateExtremum(const SiftImage& prev, const SiftImage& cur,
                                           const SiftImage& next, int r, int c);
  // Small enough offsets, enough contrast, and finite (a singular fit gives NaN).
  static bool IsAcceptable(const Interpolation& ip);

  // Orientation and descriptor stage: one new record per dominant direction, put in front
  // of list; returns the new head.
  SiftFeature* AssignOrientations(const SiftImage& mag, const SiftImage& ori, int f,
                                  float sigma, float y, float x, SiftFeature* list);
  // Returns null when the point has no usable descriptor (no gradient at all in its window).
  SiftFeature* NewFeature(const SiftImage& mag, const SiftImage& ori, int f, float sigma,
                          float y, float x, float theta, SiftFeature* list);
  static bool ComputeDescriptor(SiftFeature& feature, const SiftImage& mag,
                                const SiftImage& ori, float sigma, float y, float x);
  static void SmoothHistogram(float* hist, int length);

  // The cached kernel for sigma: taps w(-h)..w(h), followed by eight zeros.
  const float* Kernel(float sigma, int* length);

  const SiftImage& magnitude() const { return *mag_; }
  const SiftImage& orientation() const { return *ori_; }

 private:
  SiftImage* ProcessOctave(SiftImage* base, int f);
  void ScanOctave(int f);
  SiftFeature* RefineExtremum(int s, int r, int c, int f, SiftFeature* list);

  // Buffers are replaced only when a larger size is needed; called outside parallel regions.
  void EnsureScratch(std::size_t bytes);
  float* TakeScratch();
  void ReturnScratch(float* buffer);
  SiftFeature* TakeRecord();
  // The last Detect's records go back to the pool.
  void RecycleFeatures();
  void ReturnRecord(SiftFeature* record);

  // Blur scratch buffers, one per thread in use; all share one size.
  std::vector<float*> scratch_;
  std::size_t scratchBytes_ = 0;
  std::vector<float*> scratchAll_;
  std::map<float, float*> kernels_;
  std::vector<SiftFeature*> pool_;
  SiftFeature* features_ = nullptr;
  std::vector<SiftImage*> images_;

  // The input and the first octave's images in one block (one mapping, rounded up once),
  // kept for the next Detect while large enough. The input is read only for the first base:
  // its room then holds the gradient magnitudes. The first and last difference images take
  // the rooms of the first and last Gaussian images, which nothing reads once they are made.
  void EnsureWork(int rows, int cols);
  static constexpr int kWorkImages = 2 * kScales + 5;  // input (then mag), gauss, dog, ori
  SiftImage work_[kWorkImages];
  float* workBlock_ = nullptr;
  std::size_t workPixels_ = 0;  // room of each work image

  SiftImage* gauss_[kScales + 3] = {};
  SiftImage* dog_[kScales + 2] = {};
  SiftImage* mag_ = nullptr;
  SiftImage* ori_ = nullptr;
  std::vector<std::uint8_t> visited_;
  std::vector<SiftFeature*> rowLists_;  // each scanned row's features, set by its thread
  int octaves_ = 0;
  std::mutex mutex_;  // the visited map, the record pool, the scratch buffers
  WorkerTeam team_;   // shares the loops of images large enough
  int teamFor(int rows, int cols) const;
};

}  // namespace zsift
