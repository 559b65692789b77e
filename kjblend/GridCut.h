// Minimum cut of a graph whose nodes have at most four neighbours (a pixel grid), between a
// source and a sink that any node may be tied to: augmenting paths found from two search trees
// that are kept from one path to the next, so that a grid of a few hundred thousand nodes is cut
// in a fraction of a second. Storage is kept from one cut to the next.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace kjblend {

class GridCut {
 public:
  // Starts a graph of `nodes` nodes, none tied and without edges.
  void reset(int nodes);
  // Adds to the capacities of the node's ties to the source and to the sink.
  void addTerminal(int node, std::int64_t toSource, std::int64_t toSink);
  // An edge of the same capacity both ways; each node takes at most four.
  void addEdge(int a, int b, std::int32_t capacity);
  // Cuts the graph; afterwards sinkSide tells each node's side.
  void solve();
  // True when the node lies on the sink's side of the cut; nodes tied to neither side by
  // what is left of the capacities are on the source's side.
  bool sinkSide(int node) const { return tree_[std::size_t(node)] == kSink; }
  // Bytes a graph of `nodes` nodes takes.
  static std::uint64_t bytesFor(std::uint64_t nodes);

 private:
  static constexpr int kNone = -1, kTerminal = -2, kOrphan = -3;
  static constexpr std::uint8_t kFree = 0, kSource = 1, kSink = 2;

  int next();
  void activate(int node);
  void augment(int middle);
  void adopt(int node);
  int head(int arc) const { return head_[std::size_t(arc)]; }
  int sister(int arc) const { return sister_[std::size_t(arc)]; }

  int nodes_ = 0;
  std::vector<std::int64_t> terminal_;  // > 0: to the source, < 0: to the sink
  std::vector<std::uint8_t> arcs_, tree_, queued_;
  std::vector<int> head_, sister_, parent_, stamp_, dist_;
  std::vector<std::int32_t> cap_;  // residual capacity of each arc, four slots a node
  std::deque<int> active_, orphans_;
  int current_ = kNone;  // the node whose search found the last path: searched again first
  int time_ = 0;
};

}  // namespace kjblend
