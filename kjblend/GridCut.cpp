#include "kjblend/GridCut.h"

#include <algorithm>

namespace kjblend {

void GridCut::reset(int nodes) {
  nodes_ = nodes;
  const std::size_t n = std::size_t(nodes);
  terminal_.assign(n, 0);
  arcs_.assign(n, 0);
  // An empty slot leads back to its own node and has no room, so no step takes it.
  head_.resize(n * 4);
  for (std::size_t a = 0; a < n * 4; ++a) head_[a] = int(a / 4);
  sister_.resize(n * 4);
  cap_.assign(n * 4, 0);
}

std::uint64_t GridCut::bytesFor(std::uint64_t nodes) {
  return nodes * (sizeof(std::int64_t) + 3 * sizeof(std::uint8_t) + 4 * (2 * sizeof(int) + sizeof(std::int32_t)) +
                  2 * sizeof(int));
}

void GridCut::addTerminal(int node, std::int64_t toSource, std::int64_t toSink) {
  terminal_[std::size_t(node)] += toSource - toSink;
}

void GridCut::addEdge(int a, int b, std::int32_t capacity) {
  const int slotOfA = arcs_[std::size_t(a)]++, slotOfB = arcs_[std::size_t(b)]++;
  setEdge(a, slotOfA, b, slotOfB, capacity);
}

void GridCut::setEdge(int a, int slotOfA, int b, int slotOfB, std::int32_t capacity) {
  const int ia = a * 4 + slotOfA, ib = b * 4 + slotOfB;
  head_[std::size_t(ia)] = b;
  head_[std::size_t(ib)] = a;
  sister_[std::size_t(ia)] = ib;
  sister_[std::size_t(ib)] = ia;
  cap_[std::size_t(ia)] = capacity;
  cap_[std::size_t(ib)] = capacity;
}

// The steps of the cut are inline: in the shared library each call of an exported member
// would go through its table of symbols.
inline void GridCut::enqueue(int v) {
  const std::size_t uv = std::size_t(v);
  if (queued_[uv] || terminal_[uv] <= 0 || label_[uv] >= unreachable()) return;
  queued_[uv] = 1;
  // A node waits at most once, so the ring never holds more than its size: one wrap at most.
  std::size_t at = queueHead_ + queueCount_++;
  if (at >= queue_.size()) at -= queue_.size();
  queue_[at] = v;
}

// Exact labels: a search back from the nodes with room to the sink, along arcs with room.
// Nodes it does not reach cannot pass anything on, and are left out from then on.
inline void GridCut::relabelAll() {
  relabels_ = 0;
  std::fill(label_.begin(), label_.end(), unreachable());
  std::size_t end = 0;
  for (int v = 0; v < nodes_; ++v)
    if (terminal_[std::size_t(v)] < 0) {
      label_[std::size_t(v)] = 1;
      queue_[end++] = v;
    }
  for (std::size_t at = 0; at < end; ++at) {
    const int w = queue_[at];
    const std::size_t uw = std::size_t(w);
    for (int k = 0; k < 4; ++k) {
      const int a = w * 4 + k;
      const int u = head(a);
      if (label_[std::size_t(u)] < unreachable() || cap_[std::size_t(sister(a))] <= 0) continue;
      label_[std::size_t(u)] = label_[uw] + 1;
      queue_[end++] = u;
    }
  }
  // The nodes with excess that can pass it on, in the order of their numbers.
  std::fill(current_.begin(), current_.end(), 0);
  std::fill(queued_.begin(), queued_.end(), 0);
  queueHead_ = 0;
  queueCount_ = 0;
  for (int v = 0; v < nodes_; ++v) enqueue(v);
}

// Pushes the node's excess to neighbours one step nearer the sink; relabels it when none is.
inline void GridCut::discharge(int v) {
  const std::size_t uv = std::size_t(v);
  while (terminal_[uv] > 0 && label_[uv] < unreachable()) {
    for (int k = current_[uv]; k < 4; ++k) {
      const int a = v * 4 + k;
      const std::int32_t room = cap_[std::size_t(a)];
      if (room <= 0) continue;
      const int w = head(a);
      if (label_[std::size_t(w)] != label_[uv] - 1) continue;
      const auto d = std::int32_t(std::min<std::int64_t>(terminal_[uv], room));
      cap_[std::size_t(a)] -= d;
      cap_[std::size_t(sister(a))] += d;
      terminal_[uv] -= d;
      terminal_[std::size_t(w)] += d;
      enqueue(w);
      if (terminal_[uv] == 0) {
        current_[uv] = std::uint8_t(k);
        return;
      }
    }
    int lowest = unreachable();
    for (int k = 0; k < 4; ++k) {
      const int a = v * 4 + k;
      if (cap_[std::size_t(a)] > 0) lowest = std::min(lowest, label_[std::size_t(head(a))] + 1);
    }
    label_[uv] = std::min(lowest, unreachable());
    current_[uv] = 0;
    ++relabels_;
  }
}

void GridCut::solve() {
  const std::size_t n = std::size_t(nodes_);
  label_.resize(n);
  queue_.resize(std::max<std::size_t>(n, 1));
  current_.resize(n);
  queued_.resize(n);
  relabelAll();
  while (queueCount_ > 0) {
    const int v = queue_[queueHead_];
    if (++queueHead_ == queue_.size()) queueHead_ = 0;
    --queueCount_;
    queued_[std::size_t(v)] = 0;
    discharge(v);
    // Relabelled one by one, the labels drift below the true distances and the flow wanders:
    // made exact again once half as many nodes have been relabelled as there are.
    if (relabels_ > nodes_ / 2) relabelAll();
  }
  relabelAll();
}

}  // namespace kjblend
