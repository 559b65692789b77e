/*
 * Turns shared control points and linked orientations into graph edges, and splits such a graph
 * into its connected groups of images.
 */
#include "algorithms/optimizer/ControlPointGraph.h"

#include <boost/graph/connected_components.hpp>

namespace ZerivBase {
namespace {

// The edge list would accept parallel edges, so the lookup keeps them out. A point with both ends
// in one image yields an edge from that image to itself, which users of the neighbour lists have
// to skip.
void join(CPGraph& graph, unsigned int a, unsigned int b) {
  if (!boost::edge(a, b, graph).second) boost::add_edge(a, b, graph);
}

bool orientationLinked(const SrcPanoImage& a, const SrcPanoImage& b) {
  return a.sharesLinkWithYaw(b) && a.sharesLinkWithPitch(b) && a.sharesLinkWithRoll(b);
}

}  // namespace

void ControlPointGraph(const PanoramaData& pano, CPGraph& graph) {
  const unsigned int count = pano.getImageCount();
  // A new graph replaces the old one, so edges and colours from earlier use are gone.
  graph = CPGraph(count);
  for (const ControlPoint& cp : pano.allControlPoints()) {
    // The document keeps its points' images valid; a stray number must not grow the graph.
    if (cp.image1 < count && cp.image2 < count) join(graph, cp.image1, cp.image2);
  }
  for (unsigned int n = 0; n < count; ++n)
    for (unsigned int m = n + 1; m < count; ++m)
      if (orientationLinked(pano.imageAt(n), pano.imageAt(m))) join(graph, n, m);
}

unsigned int ControlPointComponents(const CPGraph& graph, CPComponents& components) {
  const std::size_t count = boost::num_vertices(graph);
  std::vector<int> component(count);
  const int number = count == 0 ? 0 : boost::connected_components(graph, component.data());
  components.clear();
  // Without images the result is this one empty set, although the returned number is 0.
  components.emplace_back();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t c = static_cast<std::size_t>(component[i]);
    if (components.size() < c + 1) components.resize(c + 1);
    components[c].insert(static_cast<unsigned int>(i));
  }
  return static_cast<unsigned int>(number);
}

}  // namespace ZerivBase
