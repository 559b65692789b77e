// Pyramid steps of the blender: Burt's 5-tap reduce and 3-tap expand with mirrored borders,
// rounded step by step as vigra's pyramidReduceBurtFilter / pyramidExpandBurtFilter round, so
// the results are theirs bit for bit. Rows are split over threads; working images live in
// a workspace that is reused from one overlap to the next.
#pragma once

#include "kjblend/ScratchBuffer.h"

#include <vigra/stdimage.hxx>

#include <functional>
#include <vector>

namespace kjblend {

using FloatPyramid = std::vector<FloatPlane>;

// Makes sure level k exists. Growing the vector moves the planes: take references after.
FloatPlane& level(FloatPyramid& p, std::size_t k);

// Per-band working rows of the filters, kept across calls.
class FilterScratch {
 public:
  float* ring(int band, std::size_t count);
  float* row(int band, std::size_t count);

 private:
  std::vector<ScratchBuffer<float>> rings_;
  std::vector<ScratchBuffer<float>> rows_;
};

// Levels a w x h image can be reduced by before its smaller side gets below 4 pixels.
int maxPyramidLevels(int w, int h);
// Pixels of all the levels fillHoles builds over a w x h image (the deepest pyramid of a blend).
std::size_t fillHolesPyramidPixels(int w, int h);

// dst = src reduced to half size (rounded up).
void reduce(const FloatPlane& src, FloatPlane& dst, FilterScratch& scratch);

// Expands src to width x height and hands each expanded row to sink (from any thread, each row
// once): sink(y, row) with row holding width x channels floats.
void expand(const FloatPlane& src, int width, int height, FilterScratch& scratch,
            const std::function<void(int y, const float* row)>& sink);

// value[0] holds an image that is 0 outside cover (non-zero = covered). Gives every uncovered
// pixel a smooth continuation of the covered ones (push-pull over the Gaussian pyramid);
// covered pixels keep their value. value's upper levels and weight's are working space; weight's
// finest level is left as it is.
void fillHoles(FloatPyramid& value, const vigra::BImage& cover, FloatPyramid& weight, FilterScratch& scratch);

// The multi-band mix of a difference image, in three steps that take the same d, levels, low
// and scratch. d holds its pyramid (fillHoles' levels). Its `levels` finest Laplacian bands are
// taken with the weight of a Gaussian pyramid of seam[0], so that fine detail changes over
// within a few pixels of the seam; they are summed to full size and handed to sink with the
// rest, the low frequencies expanded to full size: sink(y, fine, low) for each row once, from
// any thread, each row of width x 3 floats (fine is null when levels is 0). Weighted by 1
// everywhere, fine + low would be d[0]. d's, low's and seam's levels are working space.
// The first two steps need no seam, so they may run while it is found: expandLowFrequencies
// reads only d[levels], the coarse remainder; splitBands turns d's finer levels into the bands.
// Then mixSplitBands weights and sums them.
void expandLowFrequencies(FloatPyramid& d, int levels, FloatPyramid& low, FilterScratch& scratch);
void splitBands(FloatPyramid& d, int levels, FilterScratch& scratch);
void mixSplitBands(FloatPyramid& d, FloatPyramid& seam, int levels, FloatPyramid& low, FilterScratch& scratch,
                   const std::function<void(int y, const float* fine, const float* low)>& sink);

}  // namespace kjblend
