// The guided optimisation of a stitch: images placed one by one along the image graph, then
// all positions together, then, for a lens without distortion yet, the lens parameters that
// the field of view and the spread of the points can support, with fallbacks to fewer of them
// when the result is implausible.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "algorithms/optimizer/ControlPointGraph.h"
#include "panodata/PanoramaData.h"

namespace ZerivBase {

// The steps that the guided optimisation delegates; the defaults are the engine's own
// (libpano13's optimiser, horizontal centring, the covered field of view).
struct GuidedOptimizationSteps {
  std::function<int(PanoramaData&)> optimize;               // one optimiser run, 0 on success
  std::function<void(PanoramaData&)> centre;                // centre the panorama horizontally
  std::function<double(const PanoramaData&)> panoramaHfov;  // horizontal view covered, degrees
  // Sets of more photos are placed on the sparse solver and their lens fitted on the block of
  // lensBlock photos round the reference image; a count beyond any set keeps the dense runs.
  unsigned int denseUpTo = 30;
  unsigned int lensBlock = 30;
};
GuidedOptimizationSteps defaultGuidedOptimizationSteps();

// Changes the image variables, the lens links of distortion and centre shift, and the optimise
// vector; the output options end as they were.
void autoSelectAndOptimize(PanoramaData& pano);
void autoSelectAndOptimize(PanoramaData& pano, const GuidedOptimizationSteps& steps);

// Breadth-first from the options' optimise reference image; images out of its reach stay.
void optimizePositionsByGraph(PanoramaData& pano);
void optimizePositionsByGraph(PanoramaData& pano, const std::function<int(PanoramaData&)>& optimize);

// From the options' optimise reference image, always the image joined to those placed by the
// most plain points next, placed against that one image alone: a pair of few look-alike points
// places an image only where no stronger pair reaches it.
void optimizePositionsByStrongestPairs(PanoramaData& pano, const std::function<int(PanoramaData&)>& optimize);

// Places image u against its neighbours already reached in the walk (colour not 0).
void optimizeDiscoveredImage(unsigned int u, const CPGraph& graph, PanoramaData& pano,
                             const std::set<std::string>& vars);
void optimizeDiscoveredImage(unsigned int u, const CPGraph& graph, PanoramaData& pano,
                             const std::set<std::string>& vars,
                             const std::function<int(PanoramaData&)>& optimize);

}  // namespace ZerivBase
