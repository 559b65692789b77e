// Minimum cut of a graph whose nodes have at most four neighbours (a pixel grid), between a
// source and a sink that any node may be tied to. Push-relabel: each node's excess flows
// downhill along distance labels, and the labels are made exact again by a search back from
// the sink now and then. Where the ties are weak beside the grid's edges (layers that differ
// everywhere, with a slight lean to one side at each pixel), flow has to travel far across
// the grid; here it travels merged, where an augmenting path would carry each node's share the
// whole way on its own. Storage is kept from one cut to the next.
#pragma once

#include <cstdint>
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
  // The same edge in the given slots (0 to 3) of its two nodes, for a graph built by several
  // threads at once: each slot is set once, and a node's slots are taken either by addEdge or
  // by setEdge. A slot never set holds no edge.
  void setEdge(int a, int slotOfA, int b, int slotOfB, std::int32_t capacity);
  // Cuts the graph; afterwards sinkSide tells each node's side.
  void solve();
  // True when the node lies on the sink's side of the cut: when it can still send flow to the
  // sink. That side is the same for every maximum flow, so the cut does not depend on how the
  // flow was found.
  bool sinkSide(int node) const { return label_[std::size_t(node)] < unreachable(); }
  // Bytes a graph of `nodes` nodes takes.
  static std::uint64_t bytesFor(std::uint64_t nodes);

 private:
  // The label of a node with no way to the sink: a way passes each node at most once.
  int unreachable() const { return nodes_ + 1; }
  void relabelAll();
  void discharge(int node);
  void enqueue(int node);
  int head(int arc) const { return head_[std::size_t(arc)]; }
  int sister(int arc) const { return sister_[std::size_t(arc)]; }

  int nodes_ = 0;
  // > 0: excess the node still has to pass on; < 0: room left in its tie to the sink. A node
  // never has both: what reaches it goes to the sink first.
  std::vector<std::int64_t> terminal_;
  std::vector<std::uint8_t> arcs_, current_, queued_;
  std::vector<int> head_, sister_;
  std::vector<std::int32_t> cap_;  // residual capacity of each arc, four slots a node
  // Steps to the sink; the nodes with excess, first in first out.
  std::vector<int> label_, queue_;
  std::size_t queueHead_ = 0, queueCount_ = 0;
  int relabels_ = 0;  // since the labels were last made exact
};

}  // namespace kjblend
