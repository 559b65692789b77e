#include "kjblend/GridCut.h"

#include <algorithm>
#include <limits>

namespace kjblend {

namespace {
constexpr int kInfiniteDistance = std::numeric_limits<int>::max();
}

void GridCut::reset(int nodes) {
  nodes_ = nodes;
  const std::size_t n = std::size_t(nodes);
  terminal_.assign(n, 0);
  arcs_.assign(n, 0);
  tree_.assign(n, kFree);
  queued_.assign(n, 0);
  parent_.assign(n, kNone);
  stamp_.assign(n, 0);
  dist_.assign(n, 0);
  head_.resize(n * 4);
  sister_.resize(n * 4);
  cap_.resize(n * 4);
  active_.clear();
  orphans_.clear();
  current_ = kNone;
  time_ = 0;
}

std::uint64_t GridCut::bytesFor(std::uint64_t nodes) {
  return nodes * (sizeof(std::int64_t) + 3 * sizeof(std::uint8_t) + 3 * sizeof(int) +
                  4 * (2 * sizeof(int) + sizeof(std::int32_t)) + 2 * sizeof(int));
}

void GridCut::addTerminal(int node, std::int64_t toSource, std::int64_t toSink) {
  terminal_[std::size_t(node)] += toSource - toSink;
}

void GridCut::addEdge(int a, int b, std::int32_t capacity) {
  const int ia = a * 4 + arcs_[std::size_t(a)]++, ib = b * 4 + arcs_[std::size_t(b)]++;
  head_[std::size_t(ia)] = b;
  head_[std::size_t(ib)] = a;
  sister_[std::size_t(ia)] = ib;
  sister_[std::size_t(ib)] = ia;
  cap_[std::size_t(ia)] = capacity;
  cap_[std::size_t(ib)] = capacity;
}

void GridCut::activate(int node) {
  if (queued_[std::size_t(node)]) return;
  queued_[std::size_t(node)] = 1;
  active_.push_back(node);
}

int GridCut::next() {
  if (current_ != kNone) {
    const int node = current_;
    current_ = kNone;
    if (parent_[std::size_t(node)] != kNone) return node;
  }
  while (!active_.empty()) {
    const int node = active_.front();
    active_.pop_front();
    queued_[std::size_t(node)] = 0;
    if (parent_[std::size_t(node)] != kNone) return node;
  }
  return kNone;
}

// middle: an arc from a node of the source's tree to one of the sink's.
void GridCut::augment(int middle) {
  std::int64_t bottleneck = cap_[std::size_t(middle)];
  int i = head(sister(middle));
  for (int a; (a = parent_[std::size_t(i)]) != kTerminal; i = head(a))
    bottleneck = std::min<std::int64_t>(bottleneck, cap_[std::size_t(sister(a))]);
  bottleneck = std::min(bottleneck, terminal_[std::size_t(i)]);
  i = head(middle);
  for (int a; (a = parent_[std::size_t(i)]) != kTerminal; i = head(a))
    bottleneck = std::min<std::int64_t>(bottleneck, cap_[std::size_t(a)]);
  bottleneck = std::min(bottleneck, -terminal_[std::size_t(i)]);

  const auto b = std::int32_t(std::min<std::int64_t>(bottleneck, std::numeric_limits<std::int32_t>::max()));
  const auto orphan = [this](int node) {
    parent_[std::size_t(node)] = kOrphan;
    orphans_.push_back(node);
  };
  cap_[std::size_t(sister(middle))] += b;
  cap_[std::size_t(middle)] -= b;
  i = head(sister(middle));
  for (int a; (a = parent_[std::size_t(i)]) != kTerminal; i = head(a)) {
    cap_[std::size_t(a)] += b;
    cap_[std::size_t(sister(a))] -= b;
    if (cap_[std::size_t(sister(a))] == 0) orphan(i);
  }
  terminal_[std::size_t(i)] -= b;
  if (terminal_[std::size_t(i)] == 0) orphan(i);
  i = head(middle);
  for (int a; (a = parent_[std::size_t(i)]) != kTerminal; i = head(a)) {
    cap_[std::size_t(sister(a))] += b;
    cap_[std::size_t(a)] -= b;
    if (cap_[std::size_t(a)] == 0) orphan(i);
  }
  terminal_[std::size_t(i)] += b;
  if (terminal_[std::size_t(i)] == 0) orphan(i);
}

// Finds the orphan a new parent in its tree, the one nearest its terminal, or frees it.
void GridCut::adopt(int i) {
  const std::size_t ui = std::size_t(i);
  const bool sinkTree = tree_[ui] == kSink;
  // The residual capacity towards the tree's root along arc a0 from i to j.
  const auto open = [&](int a0) { return sinkTree ? cap_[std::size_t(a0)] > 0 : cap_[std::size_t(sister(a0))] > 0; };
  int best = kNone, bestDist = kInfiniteDistance;
  for (int k = 0; k < arcs_[ui]; ++k) {
    const int a0 = i * 4 + k;
    if (!open(a0)) continue;
    int j = head(a0);
    if (tree_[std::size_t(j)] != tree_[ui] || parent_[std::size_t(j)] == kNone) continue;
    // Does j's chain reach the terminal? Counted to the first node checked in this round.
    int d = 0;
    for (;;) {
      const std::size_t uj = std::size_t(j);
      if (stamp_[uj] == time_) {
        d += dist_[uj];
        break;
      }
      const int a = parent_[uj];
      ++d;
      if (a == kTerminal) {
        stamp_[uj] = time_;
        dist_[uj] = 1;
        break;
      }
      if (a == kOrphan) {
        d = kInfiniteDistance;
        break;
      }
      j = head(a);
    }
    if (d == kInfiniteDistance) continue;
    if (d < bestDist) {
      best = a0;
      bestDist = d;
    }
    for (j = head(a0); stamp_[std::size_t(j)] != time_; j = head(parent_[std::size_t(j)])) {
      stamp_[std::size_t(j)] = time_;
      dist_[std::size_t(j)] = d--;
    }
  }
  if (best != kNone) {
    parent_[ui] = best;
    stamp_[ui] = time_;
    dist_[ui] = bestDist + 1;
    return;
  }
  // No parent: i leaves its tree; its neighbours in the tree may grow into it again, and its
  // children are orphans now.
  for (int k = 0; k < arcs_[ui]; ++k) {
    const int a0 = i * 4 + k;
    const int j = head(a0);
    const std::size_t uj = std::size_t(j);
    const int a = parent_[uj];
    if (tree_[uj] != tree_[ui] || a == kNone) continue;
    if (open(a0)) activate(j);
    if (a != kTerminal && a != kOrphan && head(a) == i) {
      parent_[uj] = kOrphan;
      orphans_.push_back(j);
    }
  }
  tree_[ui] = kFree;
  parent_[ui] = kNone;
}

void GridCut::solve() {
  for (int i = 0; i < nodes_; ++i) {
    const std::int64_t t = terminal_[std::size_t(i)];
    if (t == 0) continue;
    tree_[std::size_t(i)] = t > 0 ? kSource : kSink;
    parent_[std::size_t(i)] = kTerminal;
    stamp_[std::size_t(i)] = 0;
    dist_[std::size_t(i)] = 1;
    activate(i);
  }
  for (int i; (i = next()) != kNone;) {
    const std::size_t ui = std::size_t(i);
    const bool sinkTree = tree_[ui] == kSink;
    int middle = kNone;
    for (int k = 0; k < arcs_[ui]; ++k) {
      const int a = i * 4 + k;
      // Grows along arcs with room in the tree's direction: away from the source, towards the sink.
      if ((sinkTree ? cap_[std::size_t(sister(a))] : cap_[std::size_t(a)]) <= 0) continue;
      const int j = head(a);
      const std::size_t uj = std::size_t(j);
      if (parent_[uj] == kNone) {
        tree_[uj] = tree_[ui];
        parent_[uj] = sister(a);
        stamp_[uj] = stamp_[ui];
        dist_[uj] = dist_[ui] + 1;
        activate(j);
      } else if (tree_[uj] != tree_[ui]) {
        middle = sinkTree ? sister(a) : a;
        break;
      } else if (stamp_[uj] <= stamp_[ui] && dist_[uj] > dist_[ui]) {
        // A shorter way to the terminal.
        parent_[uj] = sister(a);
        stamp_[uj] = stamp_[ui];
        dist_[uj] = dist_[ui] + 1;
      }
    }
    ++time_;
    if (middle == kNone) continue;
    current_ = i;
    augment(middle);
    while (!orphans_.empty()) {
      const int o = orphans_.front();
      orphans_.pop_front();
      adopt(o);
    }
  }
}

}  // namespace kjblend
