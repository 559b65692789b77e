// The optimisation steps that the stitch document's Optimize and GroupImagesByPoints run,
// gathered in one place so that a stitch can be checked with steps of known outcome.
#pragma once

#include <functional>
#include <vector>

#include "algorithms/basic/PanoramaCoverage.h"
#include "algorithms/optimizer/ContradictedPoints.h"
#include "algorithms/optimizer/PairLoops.h"
#include "panodata/PanoramaData.h"

namespace ZerivBase {

struct ControlPointErrorStats {
  double min = 0.0;
  double max = 0.0;
  double mean = 0.0;
  double variance = 0.0;
};

struct StitchOptimizerSteps {
  // The largest pixel scale of the images in the current output options.
  std::function<double(const PanoramaData&)> panoramaScale;
  // Before the optimiser: the points of pairs that the loops of the pair graph do not close
  // with, or that agree on no turn of their own. No step: every pair goes to the optimiser.
  std::function<PairCheck(const PanoramaData&)> pairLoops;
  // The guided optimisation; writes the optimised values into the document.
  std::function<void(PanoramaData&)> optimize;
  // Places the photos along the pairs with the most points, one pair at a time, and measures
  // every point there: an alignment that a few look-alike pairs cannot bend, on which the
  // points are judged once the optimisation leaves some of them off. No step: they are judged
  // on the optimisation.
  std::function<void(PanoramaData&)> judge;
  // The control points an optimisation left contradicted, which go before it runs again, with
  // the limit given at least; none off when every point agrees. No step: points are never
  // dropped.
  std::function<PointJudgement(const PanoramaData&, double atLeast)> contradicted;
  // Over every control point.
  std::function<ControlPointErrorStats(const PanoramaData&)> errorStats;
  // For every image, the images it is joined to (shared control points first, in document
  // order, then linked orientations), and the connected groups.
  std::function<std::vector<std::vector<unsigned int>>(const PanoramaData&)> neighbours;
  std::function<std::vector<UIntSet>(const PanoramaData&)> groups;
  // What centring measures.
  PanoramaCoverage coverage = geometricCoverage;
};

// The engine's own steps.
StitchOptimizerSteps defaultStitchOptimizerSteps();

}  // namespace ZerivBase
