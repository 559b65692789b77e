// Multi-band blending of layers into one panorama, one layer at a time: each new layer meets
// what is already blended along a seam where the two differ least. Their difference is split
// into bands (Laplacian pyramid): the fine ones switch within a few pixels of the seam, the low
// frequencies are cross-faded over the overlap's whole width at each place, so exposure steps
// and vignetting become ramps that span the overlap at any size of the panorama. What one
// layer shows alone (a person who moved, a misaligned roof) is left out of the cross-fade and
// follows the seam at every scale, so that no blurred copy of it crosses over. Pixels that
// only one layer covers keep that layer's value exactly. Only the overlap's bounding box is
// blended; its working images are kept from one layer to the next. A panorama that goes all
// the way round is blended as a ring: its left and right edges meet without a seam.
#pragma once

#include "kjblend/CoarseDifference.h"
#include "kjblend/CoverBits.h"
#include "kjblend/CroppedLayer.h"
#include "kjblend/LargePages.h"
#include "kjblend/Pyramid.h"
#include "kjblend/SeamMask.h"

#include <vigra/stdimage.hxx>
#include <vigra/rgbvalue.hxx>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kjblend {

template <class T>
class LayerBlender {
 public:
  // Panorama-sized, but only the pages that layers reach are ever materialised.
  using Image = vigra::BasicImage<vigra::RGBValue<T>, ZeroedPageAllocator<vigra::RGBValue<T>>>;
  using Cover = CoverBits;

  // Bands that switch at the seam: detail up to about 8 pixels across. The coarser ones are
  // cross-faded, but for what the layers disagree on beyond a brightness step.
  static constexpr int kFineLevels = 4;
  static int fineLevels(int w, int h) { return std::min(kFineLevels, maxPyramidLevels(w, h)); }

  explicit LayerBlender(vigra::Size2D size);

  // What the blender holds, for the estimate of a blend before it starts (BlendMemory): the
  // canvas images where `pixels` of them are written, and the working images of an overlap
  // whose covered pixels have the bounding box `overlap`. `mapped`: the address space taken,
  // with the room the working images keep for larger overlaps; else the memory written.
  static std::uint64_t canvasBytes(vigra::Size2D size, std::uint64_t pixels);
  static std::uint64_t overlapBytes(vigra::Size2D size, vigra::Rect2D overlap, bool mapped);

  // The layer's box must lie inside the panorama.
  void feed(const CroppedLayer<T>& layer);

  const Image& result() const { return result_; }
  const Cover& coverage() const { return cover_; }
  // Row y's covered pixels lie in columns [rowSpans()[y].first, .second); outside them the
  // result and the coverage are zero and were never touched.
  const std::vector<std::pair<int, int>>& rowSpans() const { return spans_; }

  // How the seams are placed; along the least difference unless set.
  void setSeamRule(SeamRule rule) { rule_ = rule; }
  // True: the low frequencies are cross-faded over the whole overlap also where the layers
  // disagree beyond a brightness step, as blends did before they followed the seam there.
  void setCrossFadeAllLowFrequencies(bool all) { crossFadeAll_ = all; }

  // Gives back the overlap blends' working images once the last layer is in, so that the
  // output's writing does not find them still held; a later feed makes them anew.
  void releaseWorkspace() { work_.reset(); }

 private:
  // Working images of the overlap blends, kept from one overlap to the next.
  struct Workspace {
    vigra::BImage oldCover, newCover, both;
    FloatPyramid difference, low, weight;
    FloatPlane seam, fade;
    SeamScratch seamScratch;
    FilterScratch filters;
    CoarseDifferenceScratch coarse;
  };

  // region lies in the layer's frame: the canvas shifted right by `shift` columns, round.
  void blendOverlap(const CroppedLayer<T>& layer, const vigra::Rect2D& region, int shift);

  Image result_;
  Cover cover_;
  std::vector<std::pair<int, int>> spans_;
  std::unique_ptr<Workspace> work_;
  // Set once a layer shows that the panorama goes all the way round: from then on overlaps
  // are blended across the left and right edges as across any other place.
  bool wraps_ = false;
  SeamRule rule_ = SeamRule::leastDifference;
  bool crossFadeAll_ = false;
};

}  // namespace kjblend
