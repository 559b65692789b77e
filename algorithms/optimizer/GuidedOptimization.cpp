/*
 * Places the photos of a panorama one by one, then fits all positions together and, where the
 * first image has no lens distortion yet, the lens as well. Single placings run on small copies of
 * the document, and only the moved photo's variables are written back. Large sets with one lens
 * and no line points use the sparse solver and learn the lens from a block of photos. The
 * optimiser, the centring and the field of view come in through GuidedOptimizationSteps.
 */
#include "algorithms/optimizer/GuidedOptimization.h"

#include <cmath>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include <boost/graph/breadth_first_search.hpp>

#include "algorithms/basic/CenterHorizontally.h"
#include "algorithms/optimizer/ControlPointStatistics.h"
#include "algorithms/optimizer/OptimizeFlags.h"
#include "algorithms/optimizer/OptimizerRun.h"
#include "algorithms/optimizer/SparsePositions.h"
#include "algorithms/overlap/PanoramaFieldOfView.h"
#include "panodata/ImageVariableGroup.h"
#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace {

int defaultOptimize(PanoramaData& pano) { return PTools::optimizePanoramaScript(pano); }

// Callers go on after a refused run; the log keeps the trace.
void runOptimizer(const std::function<int(PanoramaData&)>& optimize, PanoramaData& pano) {
  const int result = optimize(pano);
  if (result != 0)
    ZERIV_WARN("optimiser run refused (result " << result << "); the variables stay as they were");
}

// Overwrites the document's optimise selection, which stays set after the run.
void optimizeWithFlags(PanoramaData& pano, unsigned int flags, const GuidedOptimizationSteps& steps) {
  pano.assignOptimizeVariables(buildOptimizeSelection(pano, flags, 0));
  runOptimizer(steps.optimize, pano);
}

// Strictly greater; a NaN never counts.
bool someAbove(const NamedVariablesVector& tables, std::initializer_list<const char*> keys, double limit) {
  for (const NamedVariables& vars : tables)
    for (const char* key : keys) {
      const auto it = vars.find(key);
      if (it != vars.end() && std::fabs(it->second.getValue()) > limit) return true;
    }
  return false;
}

// Tables without a "v" entry are passed over, and a NaN does not count.
bool someHfovBelowOne(const NamedVariablesVector& tables) {
  for (const NamedVariables& vars : tables) {
    const auto it = vars.find("v");
    if (it != vars.end() && it->second.getValue() < 1.0) return true;
  }
  return false;
}

// Image 0 speaks for the whole set. A missing variable also answers false, and then the lens is
// left alone.
bool lensIsUndistorted(const PanoramaData& pano) {
  const NamedVariables vars = pano.variableTableOfImage(0);
  for (const char* key : {"a", "b", "c", "d", "e"}) {
    const auto it = vars.find(key);
    if (it == vars.end() || !(it->second.getValue() == 0.0)) return false;  // NaN is not 0
  }
  return true;
}

// Images of one lens share their distortion and centre shift in the fit that follows, while
// separate lenses keep their own values.
void linkLensDistortion(PanoramaData& pano) {
  LensStackGroups groups(pano);
  ImageVariableGroup& lenses = groups.getLenses();
  for (unsigned int part = 0; part < lenses.getPartCount(); ++part) {
    lenses.linkVariablePart(IVE_RadialDistortion, part);
    lenses.linkVariablePart(IVE_RadialDistortionCenterShift, part);
  }
}

unsigned int lensFlags(PanoramaData& pano, const GuidedOptimizationSteps& steps) {
  unsigned int flags = pano.imageAt(0).getHFOV() > 60.0 ? (OPT_POSITION | OPT_DE) : OPT_POSITION;
  double min, max, mean, var, q10, q90;
  computeControlPointRadialStats(pano, min, max, mean, var, q10, q90);
  // The distortion terms a and c join b only if the points spread widely over the radius:
  // quantiles of 0.3 and 1.4 differ by 1.1 and select them. Without points the quantiles are NaN,
  // the comparison fails and b stands alone.
  flags |= (q90 - q10 > 1.0) ? (OPT_B | OPT_AC) : OPT_B;
  // Changes the document: the panorama is centred before its field of view is measured. The angle
  // of view is freed only if that measure is practically a whole turn.
  steps.centre(pano);
  if (steps.panoramaHfov(pano) >= 359.0) flags |= OPT_HFOV;
  return flags;
}

// Runs the lens optimisation, falling back to fewer lens variables while the result is
// implausible; returns the flags of the run that stands.
unsigned int optimizeLens(PanoramaData& pano, unsigned int flags, const GuidedOptimizationSteps& steps) {
  // Each retry starts again from these values, so an implausible result does not become the
  // starting point of the next run.
  const NamedVariablesVector backup = pano.allVariableTables();
  optimizeWithFlags(pano, flags, steps);

  NamedVariablesVector tables = pano.allVariableTables();
  const bool tinyHfov = someHfovBelowOne(tables);
  const bool strongDistortion = someAbove(tables, {"a", "b", "c"}, 0.8);
  const bool farShift = someAbove(tables, {"d", "e"}, 2000.0);
  // The three tests are independent, and one retry can drop several groups: a "v" of 0.4 together
  // with a "d" of 2500 removes both OPT_HFOV and OPT_DE.
  if (!tinyHfov && !strongDistortion && !farShift) return flags;
  if (tinyHfov) flags &= ~OPT_HFOV;
  if (strongDistortion) flags &= ~OPT_AC;
  if (farShift) flags &= ~OPT_DE;
  pano.setAllVariables(backup);
  optimizeWithFlags(pano, flags, steps);

  // Reached only after a first fallback, which leaves b selected even if b itself was too large.
  // If b is still beyond 0.8, a last run goes without it and its result stands untested.
  if (!someAbove(pano.allVariableTables(), {"b"}, 0.8)) return flags;
  pano.setAllVariables(backup);
  optimizeWithFlags(pano, flags & ~OPT_B, steps);
  return flags & ~OPT_B;
}

// A set this large is placed on the sparse solver: the dense optimiser's runs over all
// photos grow with their square. Lines and several lenses keep the dense runs.
bool fitsTheSparsePath(const PanoramaData& pano, const GuidedOptimizationSteps& steps) {
  if (pano.getImageCount() <= steps.denseUpTo) return false;
  for (const ControlPoint& cp : pano.allControlPoints())
    if (cp.mode != 0) return false;
  LensStackGroups groups(const_cast<PanoramaData&>(pano));
  return groups.getLenses().getPartCount() == 1;
}

// The positions of the flags on the sparse solver; the dense run where it cannot take them.
void fitPositions(PanoramaData& pano, unsigned int flags, const GuidedOptimizationSteps& steps) {
  const OptimizeSelection selection = buildOptimizeSelection(pano, flags, 0);
  pano.assignOptimizeVariables(selection);
  std::vector<bool> free;
  // A photo counts as free when its yaw is selected; the solver is told nothing else about the
  // flags.
  for (const std::set<std::string>& vars : selection) free.push_back(vars.count("y") > 0);
  if (!optimizePositionsSparse(pano, free)) {
    ZERIV_WARN("the sparse fit could not place the photos; the optimiser places them");
    // The flags may carry lens bits from optimizeLensOnBlock. The fallback selects positions
    // alone, so the lens found on the block is not fitted again.
    optimizeWithFlags(pano, OPT_POSITION, steps);
  }
}

// The photos nearest the reference image along the image graph, breadth first.
UIntSet nearestImages(const PanoramaData& pano, unsigned int count) {
  CPGraph graph;
  ControlPointGraph(pano, graph);
  // Image 0 is the seed and the smallest number in the set, so it is also image 0 of the block,
  // where optimizeLensOnBlock reads the lens. Fewer than count images come back when the graph
  // reaches no more.
  UIntSet found{0};
  std::deque<unsigned int> queue{0};
  while (!queue.empty() && found.size() < count) {
    const unsigned int u = queue.front();
    queue.pop_front();
    for (auto [it, end] = boost::adjacent_vertices(u, graph); it != end && found.size() < count; ++it)
      if (found.insert(static_cast<unsigned int>(*it)).second) queue.push_back(static_cast<unsigned int>(*it));
  }
  return found;
}

// The lens of a large set from a block of photos round the reference image, with the same
// fallbacks as over the whole set; then every position again with that lens.
void optimizeLensOnBlock(PanoramaData& pano, unsigned int flags, const GuidedOptimizationSteps& steps) {
  std::unique_ptr<PanoramaData> block = pano.extractImageSubsetCopy(nearestImages(pano, steps.lensBlock));
  flags = optimizeLens(*block, flags, steps);
  const NamedVariables lens = block->variableTableOfImage(0);
  // One lens can be copied to all images because fitsTheSparsePath admits only sets with a single
  // lens. The positions found in the block are not taken over.
  for (unsigned int i = 0; i < pano.getImageCount(); ++i)
    for (const char* key : {"v", "a", "b", "c", "d", "e", "g", "t"}) pano.updateVariable(i, lens.at(key));
  fitPositions(pano, flags, steps);
}

// Calls optimizeDiscoveredImage for each vertex as the walk reaches it.
class PlacingVisitor : public boost::default_bfs_visitor {
 public:
  // Boost copies visitors by value; holding references makes the copies work on the same document.
  PlacingVisitor(PanoramaData& pano, const std::set<std::string>& vars,
                 const std::function<int(PanoramaData&)>& optimize)
      : pano(pano), vars(vars), optimize(optimize) {}

  void discover_vertex(CPGraph::vertex_descriptor u, const CPGraph& graph) const {
    optimizeDiscoveredImage(static_cast<unsigned int>(u), graph, pano, vars, optimize);
  }

 private:
  PanoramaData& pano;
  const std::set<std::string>& vars;
  const std::function<int(PanoramaData&)>& optimize;
};

}  // namespace

GuidedOptimizationSteps defaultGuidedOptimizationSteps() {
  GuidedOptimizationSteps steps;
  steps.optimize = defaultOptimize;
  steps.centre = [](PanoramaData& pano) { CenterHorizontally::centerHorizontally(pano); };
  steps.panoramaHfov = [](const PanoramaData& pano) { return calcPanoramaFieldOfView(pano).first; };
  return steps;
}

void autoSelectAndOptimize(PanoramaData& pano) { autoSelectAndOptimize(pano, defaultGuidedOptimizationSteps()); }

void autoSelectAndOptimize(PanoramaData& pano, const GuidedOptimizationSteps& steps) {
  if (pano.getImageCount() == 0) return;  // nothing to place; the options stay as they are
  PanoramaOptions options = pano.outputOptions();
  const double huberSigma = options.huberSigma;
  // In force for all runs below; the previous value is put back at the end.
  options.huberSigma = 2.0;
  pano.assignOutputOptions(options);

  const CPVector allPoints = pano.allControlPoints();
  // Line points are set aside while the photos are placed one by one, and take part again in the
  // fits over the whole set.
  CPVector plainPoints;
  for (const ControlPoint& cp : allPoints)
    if (cp.mode == 0) plainPoints.push_back(cp);
  pano.replaceControlPoints(plainPoints);
  optimizePositionsByGraph(pano, steps.optimize);
  // Must come before fitsTheSparsePath, which looks for line points in the document.
  pano.replaceControlPoints(allPoints);

  const bool sparse = fitsTheSparsePath(pano, steps);
  if (sparse)
    fitPositions(pano, OPT_POSITION, steps);
  else
    optimizeWithFlags(pano, OPT_POSITION, steps);

  // A lens that already has distortion values keeps them, and only the positions have been fitted.
  if (lensIsUndistorted(pano)) {
    linkLensDistortion(pano);
    const unsigned int flags = lensFlags(pano, steps);
    if (sparse)
      optimizeLensOnBlock(pano, flags, steps);
    else
      optimizeLens(pano, flags, steps);
  }

  options.huberSigma = huberSigma;
  pano.assignOutputOptions(options);
}

void optimizePositionsByGraph(PanoramaData& pano) { optimizePositionsByGraph(pano, defaultOptimize); }

void optimizePositionsByGraph(PanoramaData& pano, const std::function<int(PanoramaData&)>& optimize) {
  CPGraph graph;
  ControlPointGraph(pano, graph);
  const unsigned int start = pano.outputOptions().optimizeReferenceImage;
  if (start >= boost::num_vertices(graph)) {
    ZERIV_WARN("the optimise reference image " << start << " is not in the document; nothing is placed");
    return;
  }
  const std::set<std::string> vars{"r", "p", "y"};
  // The search first paints all vertices white, then visits only what the start image reaches; the
  // other images keep their positions. It must use the graph's own colour property, because
  // optimizeDiscoveredImage reads it to tell placed photos from waiting ones.
  boost::breadth_first_search(graph, boost::vertex(start, graph),
                              boost::visitor(PlacingVisitor(pano, vars, optimize))
                                  .color_map(boost::get(boost::vertex_color, graph)));
}

void optimizePositionsByStrongestPairs(PanoramaData& pano, const std::function<int(PanoramaData&)>& optimize) {
  const unsigned int n = pano.getImageCount();
  const unsigned int start = pano.outputOptions().optimizeReferenceImage;
  if (start >= n) {
    ZERIV_WARN("the optimise reference image " << start << " is not in the document; nothing is placed");
    return;
  }
  // A symmetric table of plain points per image pair; n images take n * n entries.
  std::vector<std::vector<unsigned int>> points(n, std::vector<unsigned int>(n, 0));
  for (const ControlPoint& cp : pano.allControlPoints())
    if (cp.mode == 0 && cp.image1 != cp.image2 && cp.image1 < n && cp.image2 < n) {
      ++points[cp.image1][cp.image2];
      ++points[cp.image2][cp.image1];
    }
  std::vector<bool> placed(n, false);
  placed[start] = true;
  // Each round takes the waiting photo with the most points to a single placed one. With 12 points
  // between 0 and 1, 5 between 0 and 2 and 9 between 1 and 2, starting at 0 places 1 against 0 and
  // then 2 against 1. Ties go to the lowest numbers.
  for (;;) {
    unsigned int from = 0, to = 0, most = 0;
    for (unsigned int p = 0; p < n; ++p)
      if (placed[p])
        for (unsigned int u = 0; u < n; ++u)
          if (!placed[u] && points[p][u] > most) {
            most = points[p][u];
            from = p;
            to = u;
          }
    if (most == 0) return;  // the rest is out of reach
    // Marked before the run, so a refused photo is not picked again and the loop ends. It still
    // serves as a partner for later photos.
    placed[to] = true;
    const UIntSet images{from, to};
    std::unique_ptr<PanoramaData> subset = pano.extractImageSubsetCopy(images);
    // The subset keeps the ascending order of the set: placing 3 against 5 makes 3 its image 0.
    const unsigned int index = to < from ? 0 : 1;
    OptimizeSelection selection(2);
    selection[index] = {"r", "p", "y"};
    subset->assignOptimizeVariables(selection);
    if (optimize(*subset) != 0) {
      ZERIV_WARN("image " << to << " could not be placed against image " << from << "; it stays where it was");
      continue;
    }
    pano.setImageVariables(to, subset->variableTableOfImage(index));
  }
}

void optimizeDiscoveredImage(unsigned int u, const CPGraph& graph, PanoramaData& pano,
                             const std::set<std::string>& vars) {
  optimizeDiscoveredImage(u, graph, pano, vars, defaultOptimize);
}

void optimizeDiscoveredImage(unsigned int u, const CPGraph& graph, PanoramaData& pano,
                             const std::set<std::string>& vars,
                             const std::function<int(PanoramaData&)>& optimize) {
  UIntSet images{u};
  const auto colour = boost::get(boost::vertex_color, graph);
  // The walk colours a vertex before discovering it, so neighbours that are not white have had
  // their turn. Testing against u skips an edge from u to itself. The start image finds no such
  // neighbour and stays put as the anchor.
  for (auto [it, end] = boost::adjacent_vertices(u, graph); it != end; ++it)
    if (*it != u && boost::get(colour, *it) != boost::white_color) images.insert(static_cast<unsigned int>(*it));
  if (images.size() < 2) return;  // nothing placed to align with

  std::unique_ptr<PanoramaData> subset = pano.extractImageSubsetCopy(images);
  // The position of u in the ascending set is its number in the subset: 5 among {2, 5, 9} becomes
  // 1.
  const unsigned int index = static_cast<unsigned int>(std::distance(images.begin(), images.find(u)));
  // Only u moves: the points among its neighbours weigh the same wherever it goes, and in a
  // dense set they would make each placing cost as much as the whole neighbourhood.
  CPVector own;
  for (const ControlPoint& cp : subset->allControlPoints())
    if (cp.image1 == index || cp.image2 == index) own.push_back(cp);
  subset->replaceControlPoints(own);
  // The neighbours' entries stay empty, which holds them fixed while u is fitted.
  OptimizeSelection selection(images.size());
  selection[index] = vars;
  subset->assignOptimizeVariables(selection);
  if (optimize(*subset) != 0) {
    ZERIV_WARN("image " << u << " could not be placed against its neighbours; it stays where it was");
    return;
  }
  pano.setImageVariables(u, subset->variableTableOfImage(index));
}

}  // namespace ZerivBase
