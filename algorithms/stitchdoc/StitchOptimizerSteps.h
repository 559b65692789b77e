// The optimisation steps that the stitch document's Optimize and GroupImagesByPoints run,
// gathered in one place so that a stitch can be checked with steps of known outcome.
#pragma once

#include <functional>
#include <vector>

#include "algorithms/basic/PanoramaCoverage.h"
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
  // The guided optimisation; writes the optimised values into the document.
  std::function<void(PanoramaData&)> optimize;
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
