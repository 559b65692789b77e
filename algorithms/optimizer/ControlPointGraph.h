// The images of a document as an undirected graph: joined when they share a control point or
// when their orientations are linked. Groups the images of one panorama and orders the
// pre-alignment.
#pragma once

#include <set>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/properties.hpp>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

// Vertex i is image i; its colour is the breadth-first state (0 unvisited, 1 reached,
// 4 finished). Neighbours are listed in the order their edges were added.
using CPGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS,
                                      boost::property<boost::vertex_color_t, boost::default_color_type>>;
using CPComponents = std::vector<std::set<unsigned int>>;

// Fills the graph: an edge per control point (document order), then one per pair of images
// whose roll, pitch and yaw are all linked; never two edges between the same images.
void ControlPointGraph(const PanoramaData& pano, CPGraph& graph);

// One set of images per connected component, the component of image 0 first; returns their
// number.
unsigned int ControlPointComponents(const CPGraph& graph, CPComponents& components);

}  // namespace ZerivBase
