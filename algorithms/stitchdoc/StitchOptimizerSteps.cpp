/*
 * Binds each step the stitch document runs to an engine function, as lambdas that capture nothing
 * and work only on the panorama passed in. Results travel between steps through that document: the
 * optimising steps write variables and point errors into it, and the judging and statistics steps
 * read it afterwards.
 */
#include "algorithms/stitchdoc/StitchOptimizerSteps.h"

#include "algorithms/optimizer/ControlPointGraph.h"
#include "algorithms/optimizer/ControlPointResiduals.h"
#include "algorithms/optimizer/ControlPointStatistics.h"
#include "algorithms/optimizer/GuidedOptimization.h"
#include "algorithms/optimizer/ImageScale.h"
#include "algorithms/optimizer/OptimizerRun.h"

namespace ZerivBase {

StitchOptimizerSteps defaultStitchOptimizerSteps() {
  StitchOptimizerSteps steps;
  steps.panoramaScale = [](const PanoramaData& pano) { return computePanoramaScale(pano); };
  steps.pairLoops = [](const PanoramaData& pano) { return checkPairLoops(pano); };
  steps.optimize = [](PanoramaData& pano) { autoSelectAndOptimize(pano); };
  // Placing the photos comes first, since the errors measured next must belong to that placement
  // when the points are judged on it.
  steps.judge = [](PanoramaData& pano) {
    optimizePositionsByStrongestPairs(pano, [](PanoramaData& p) { return PTools::optimizePanoramaScript(p); });
    measureControlPointErrors(pano);
  };
  steps.contradicted = [](const PanoramaData& pano, double atLeast) { return judgeControlPoints(pano, atLeast); };
  steps.errorStats = [](const PanoramaData& pano) {
    ControlPointErrorStats s;
    // The -1 stands for no single image, so every control point counts.
    computeControlPointErrorStats(pano, s.min, s.max, s.mean, s.variance, -1);
    return s;
  };
  steps.neighbours = [](const PanoramaData& pano) {
    CPGraph graph;
    ControlPointGraph(pano, graph);
    // Sized by vertex up front, so an image joined to nothing still has its own, empty list at its
    // index.
    std::vector<std::vector<unsigned int>> adjacent(boost::num_vertices(graph));
    for (std::size_t i = 0; i < adjacent.size(); ++i) {
      // In the order the edges were added.
      auto range = boost::adjacent_vertices(i, graph);
      for (auto it = range.first; it != range.second; ++it) adjacent[i].push_back(static_cast<unsigned int>(*it));
    }
    return adjacent;
  };
  steps.groups = [](const PanoramaData& pano) {
    CPGraph graph;
    ControlPointGraph(pano, graph);
    CPComponents components;
    ControlPointComponents(graph, components);
    return components;
  };
  // The coverage member is left at its default, geometricCoverage.
  return steps;
}

}  // namespace ZerivBase
