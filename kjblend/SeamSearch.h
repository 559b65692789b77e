// Where the new layer takes over from what is already blended: the seam runs through the
// overlap along the path where the two differ least, in colour and in gradient, so that what
// they disagree on (a near object seen from two places, someone who moved, a mark of the camera)
// falls wholly on one side. Marks close together count as one, and go to the side of the layer
// that sees them nearer its middle, as a camera's marks lie near its photos' edges. Where the cut
// would show what one layer alone shows at one place from the old layer and at another from the
// new (someone who stood at two places), all such places go to one layer. The cut is
// found on a reduced grid of the overlap, then again at full scale in a band about the reduced
// seam; its memory is bounded whatever the overlap's size.
#pragma once

#include "kjblend/GridCut.h"
#include "kjblend/ScratchBuffer.h"

#include <vigra/stdimage.hxx>

#include <cstdint>
#include <functional>
#include <vector>

namespace kjblend {

// Working space of the search, kept from one overlap to the next.
struct SeamSearchScratch {
  GridCut cut;
  struct Cell {
    float cost = 0;
    float toOld = 0, toNew = 0;  // what the cell pays beside pixels of the old or new layer alone
    float preferOld = 0, preferNew = 0;  // and for going to the layer whose middle is further
    std::uint8_t side = 0;  // what the cell holds: bits of kOldOwn, kNewOwn, kBoth
    std::uint8_t label = 0;
    std::uint8_t tied = 0;  // part of a place of disagreement tied to one layer
  };
  std::vector<Cell> cells;
  std::vector<int> node;
  std::vector<int> segment;  // the band's first node in each cell's part of each row, -1 outside
  std::vector<int> blob;     // each cell's place of disagreement, -1 for none
};

// The difference of the layers where both cover: rows of 3 floats a pixel (new minus old);
// and the sum of the channels of the old layer's pixel, or of the new one's where it stands
// alone, asked for beside the overlap's edge only. `unit` times a sample is a cost of 1 (about
// a level of the samples).
struct LayerDifference {
  const float* data = nullptr;
  std::size_t rowLength = 0;
  std::function<float(int x, int y)> sum;
  // The old layer's pixel (three channels) at a pixel both cover; when not set, places of
  // disagreement are not told apart.
  std::function<void(int x, int y, float* rgb)> old;
  float unit = 1;
  // When set, searchSeam calls it once it reads data no more (from its own thread, before it
  // returns or throws), so that the caller may go on changing data while the cut is made.
  std::function<void()> released;
  const float* at(int x, int y) const { return data + std::size_t(y) * rowLength + std::size_t(x) * 3; }
};

// Where each pixel of the overlap lies between the pixels each layer covers alone: -1 beside
// the old layer's, 1 beside the new one's, 0 midway (row-major over the working rectangle;
// null: 0 everywhere, where a layer has no pixels of its own). Of two equally good seams, the
// one nearer the middle of the overlap is taken.
struct SeamCentre {
  const float* towardsNew = nullptr;
};

// What the seam pays at each pixel of the overlap for the layers' disagreement near it, into
// costs, which searchSeam takes as its seam plane. It needs neither layer's own pixels, so it
// is found beside their distances.
void seamCosts(const vigra::BImage& both, const LayerDifference& difference, FloatPlane& costs);

// The covers are masks over the working rectangle (0 or 1); both is their intersection. seam
// holds seamCosts' costs, and becomes 1 where the new layer wins, 0 elsewhere: pixels that one layer covers alone are that
// layer's; those of the overlap the cut's. Where neither layer has pixels of its own next to
// the overlap, the old one keeps it.
void searchSeam(const vigra::BImage& oldCover, const vigra::BImage& newCover, const vigra::BImage& both,
                const LayerDifference& difference, const SeamCentre& centre, FloatPlane& seam,
                SeamSearchScratch& scratch);

// Bytes of the heap seamCosts takes over a w x h overlap, on all the blend's threads at once.
std::uint64_t seamCostsBytes(int w, int h);

// Bytes of the heap the search takes over a w x h overlap.
std::uint64_t seamSearchBytes(int w, int h);

}  // namespace kjblend
