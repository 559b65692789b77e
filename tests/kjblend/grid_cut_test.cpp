// The cut of small grids against every labelling of their nodes: its cost is the least there
// is, whatever the capacities and ties; of equal cuts, the one with the fewest nodes on the
// sink's side, so that the seams do not depend on how the flow was found.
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
      cut.reset(n);
      for (int i = 0; i < n; ++i) {
        const bool tied = pick(rng) == 0;
        g.source.push_back(tied ? tie(rng) : 0);
        g.sink.push_back(tied ? tie(rng) : 0);
        g.right.push_back(capacity(rng));
        g.down.push_back(capacity(rng));
        cut.addTerminal(i, g.source.back(), g.sink.back());
      }
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          const int i = y * c.w + x;
          if (x + 1 < c.w) cut.addEdge(i, i + 1, g.right[std::size_t(i)]);
          if (y + 1 < c.h) cut.addEdge(i, i + c.w, g.down[std::size_t(i)]);
        }
      cut.solve();
      std::uint32_t found = 0;
      for (int i = 0; i < n; ++i) found |= std::uint32_t(cut.sinkSide(i)) << i;
      std::int64_t least = std::numeric_limits<std::int64_t>::max();
      for (std::uint32_t l = 0; l < (1u << n); ++l) least = std::min(least, cost(g, l));
      EXPECT_EQ(least, cost(g, found));
      for (std::uint32_t l = 0; l < (1u << n); ++l) {
        if (cost(g, l) != least) continue;
        EXPECT_EQ(found & l, found) << "another least cut leaves out nodes of its sink side";
      }
    }
}

}  // namespace
