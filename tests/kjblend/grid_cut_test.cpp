// The cut of small grids against every labelling of their nodes: its cost is the least there
// is, whatever the capacities and ties; of equal cuts, the one with the fewest nodes on the
// sink's side, so that the seams do not depend on how the flow was found. Each graph is built
// both ways: edge by edge, and into the slots of their directions, as several threads build it.
#include "kjblend/GridCut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Grid {
  int w, h;
  std::vector<std::int64_t> source, sink;  // ties of each node
  std::vector<std::int32_t> right, down;   // capacity to the next node across and down
};

// The cost of a labelling (bit i set: node i on the sink's side).
std::int64_t cost(const Grid& g, std::uint32_t sinkSide) {
  const auto side = [&](int i) { return (sinkSide >> i) & 1u; };
  std::int64_t c = 0;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      const int i = y * g.w + x;
      c += side(i) ? g.source[std::size_t(i)] : g.sink[std::size_t(i)];
      if (x + 1 < g.w && side(i) != side(i + 1)) c += g.right[std::size_t(i)];
      if (y + 1 < g.h && side(i) != side(i + g.w)) c += g.down[std::size_t(i)];
    }
  return c;
}

TEST(GridCut, CutsAtTheLeastCostOfAnyLabelling) {
  std::mt19937 rng(11);
  kjblend::GridCut cut;  // kept from one graph to the next, as the blender keeps it
  struct Case {
    int w, h, maxTie, tied;  // tied: one node in `tied` has ties
  } cases[] = {{4, 3, 50, 2}, {3, 4, 1000, 3}, {6, 2, 20, 1}, {1, 1, 5, 1}, {5, 2, 0, 1}};
  for (const Case& c : cases)
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " round " + std::to_string(round));
      Grid g{c.w, c.h, {}, {}, {}, {}};
      const int n = c.w * c.h;
      std::uniform_int_distribution<int> capacity(0, 30), tie(0, c.maxTie), pick(0, c.tied - 1);
      for (int i = 0; i < n; ++i) {
        const bool tied = pick(rng) == 0;
        g.source.push_back(tied ? tie(rng) : 0);
        g.sink.push_back(tied ? tie(rng) : 0);
        g.right.push_back(capacity(rng));
        g.down.push_back(capacity(rng));
      }
      std::uint32_t found[2] = {0, 0};
      for (const bool bySlots : {false, true}) {
        cut.reset(n);
        // Slots are filled from the last node back, as a later band of rows may be first.
        for (int i = bySlots ? n - 1 : 0; bySlots ? i >= 0 : i < n; i += bySlots ? -1 : 1) {
          const int x = i % c.w, y = i / c.w;
          cut.addTerminal(i, g.source[std::size_t(i)], g.sink[std::size_t(i)]);
          if (bySlots) {
            if (x + 1 < c.w) cut.setEdge(i, 0, i + 1, 2, g.right[std::size_t(i)]);
            if (y + 1 < c.h) cut.setEdge(i, 1, i + c.w, 3, g.down[std::size_t(i)]);
          } else {
            if (x + 1 < c.w) cut.addEdge(i, i + 1, g.right[std::size_t(i)]);
            if (y + 1 < c.h) cut.addEdge(i, i + c.w, g.down[std::size_t(i)]);
          }
        }
        cut.solve();
        for (int i = 0; i < n; ++i) found[bySlots] |= std::uint32_t(cut.sinkSide(i)) << i;
      }
      EXPECT_EQ(found[0], found[1]) << "the cut depends on how the graph was built";
      std::int64_t least = std::numeric_limits<std::int64_t>::max();
      for (std::uint32_t l = 0; l < (1u << n); ++l) least = std::min(least, cost(g, l));
      EXPECT_EQ(least, cost(g, found[0]));
      for (std::uint32_t l = 0; l < (1u << n); ++l) {
        if (cost(g, l) != least) continue;
        EXPECT_EQ(found[0] & l, found[0]) << "another least cut leaves out nodes of its sink side";
      }
    }
}

}  // namespace
