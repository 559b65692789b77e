// The pairs of photos that the others contradict, found before the optimiser: each pair's
// points give the turn from one photo to the other, and going round a loop of pairs must bring
// a photo back to where it started. A pair whose own points agree on no turn, or that the
// loops through it do not close with, is wrong; so is a point that lies far outside its photo.
#pragma once

#include <vector>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

struct PairCheck {
  // Control-point numbers to drop, ascending, with the error each is given: how far off its
  // pair's turn is from the others', in photo pixels.
  std::vector<unsigned int> off;
  std::vector<double> offBy;
  // A loop left open where no pair can be blamed, no group of a pair's points closes it and no
  // field of view does: the photos round it, in order, and how far it stays open. Empty when
  // every loop closes; else the points after the optimiser decide.
  std::vector<unsigned int> openLoop;
  double openByDegrees = 0;
};

// Judges matched plain points only: points set by hand and line points always stay. A set
// whose pairs agree gets nothing to drop. Bounds, in photo pixels: a pair's points disagree
// with their own turn beyond a tenth of the longest photo side; a loop fails to close at a
// pair beyond a fiftieth of it and ten times what the typical pair is off, so a lens that is a
// little off everywhere does not cut a ring open. Where a loop stays open and pairs hold two
// groups of points with turns of their own (near posts before the far scene), the group that
// closes it stays and the other goes. A loop that stays open once no pair can be blamed, and
// that no field of view a little off closes, is said in openLoop.
PairCheck checkPairLoops(const PanoramaData& pano);

// How far the matched points of each pair miss the one turn they agree on best, at the
// document's lens: the mean over pairs, in photo pixels. A lens bent to shut a loop makes
// them miss more than the lens they were matched under.
double pairsOwnMiss(const PanoramaData& pano);

}  // namespace ZerivBase
