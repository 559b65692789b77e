/*
 * Builds small panoramas, turns their control points and orientation links into a graph of images,
 * and checks its edges and connected groups. ControlPointGraph fills the graph first, and
 * ControlPointComponents then reads it to fill the groups and return their number. Neighbour order
 * is tested as well as membership.
 */
#include "algorithms/optimizer/ControlPointGraph.h"

#include <vector>

#include <gtest/gtest.h>

#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;

void addImages(Panorama& pano, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    SrcPanoImage img;
    img.setSize(vigra::Size2D(400, 300));
    pano.appendImage(img);
  }
}

std::vector<unsigned> neighbours(const CPGraph& g, unsigned v) {
  std::vector<unsigned> out;
  for (auto [it, end] = boost::adjacent_vertices(v, g); it != end; ++it) out.push_back(static_cast<unsigned>(*it));
  return out;
}

TEST(ControlPointGraph, TwoSeparateGroupsAreTwoComponents) {
  Panorama pano;
  addImages(pano, 4);
  pano.appendControlPoint(ControlPoint(0, 1, 1, 1, 2, 2));
  // Names the higher image first, as edges have no direction.
  pano.appendControlPoint(ControlPoint(3, 1, 1, 2, 2, 2));
  CPGraph g;
  ControlPointGraph(pano, g);
  CPComponents groups;
  EXPECT_EQ(ControlPointComponents(g, groups), 2u);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (std::set<unsigned>{0, 1}));
  EXPECT_EQ(groups[1], (std::set<unsigned>{2, 3}));
}

TEST(ControlPointGraph, NeighboursInEdgeOrderWithoutDuplicates) {
  // The repeated pair 3-0 must not add a second edge, and image 0 lists 3 before 1 because that
  // point came first.
  Panorama pano;
  addImages(pano, 5);
  // Points 0-3, 0-1, 3-0 again, a loop on 2; then the orientation links 1-4 (all three) and
  // 2-4 (yaw only, no edge).
  pano.appendControlPoint(ControlPoint(0, 1, 1, 3, 2, 2));
  pano.appendControlPoint(ControlPoint(0, 1, 1, 1, 2, 2));
  pano.appendControlPoint(ControlPoint(3, 1, 1, 0, 2, 2));
  pano.appendControlPoint(ControlPoint(2, 1, 1, 2, 5, 5, 3));
  pano.linkYaw(1, 4);
  pano.linkPitch(1, 4);
  pano.linkRoll(1, 4);
  pano.linkYaw(2, 4);
  CPGraph g;
  ControlPointGraph(pano, g);
  EXPECT_EQ(neighbours(g, 0), (std::vector<unsigned>{3, 1}));
  EXPECT_EQ(neighbours(g, 1), (std::vector<unsigned>{0, 4}));
  EXPECT_EQ(neighbours(g, 4), (std::vector<unsigned>{1}));
  // An orientation link counts as an edge only when yaw, pitch and roll are all shared.
  EXPECT_FALSE(boost::edge(2, 4, g).second);

  CPComponents groups;
  EXPECT_EQ(ControlPointComponents(g, groups), 2u);
  EXPECT_EQ(groups[0], (std::set<unsigned>{0, 1, 3, 4}));
  EXPECT_EQ(groups[1], (std::set<unsigned>{2}));  // its loop joins it to nothing
}

TEST(ControlPointGraph, EmptyDocument) {
  Panorama pano;
  CPGraph g;
  ControlPointGraph(pano, g);
  EXPECT_EQ(boost::num_vertices(g), 0u);
  // Starts with old groups to show that they are discarded. Without images the count is 0, yet the
  // list still holds one empty group.
  CPComponents groups{{7}, {8}};
  EXPECT_EQ(ControlPointComponents(g, groups), 0u);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(groups[0].empty());
}

}  // namespace
