// A locked first-in, first-out list. It never owns what its entries point to.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

template <typename T>
class TSafeQueue {
 public:
  virtual ~TSafeQueue() = default;

  void Push(T value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_list.push_back(value);
  }

  // False when empty; otherwise moves the front entry into out and removes it.
  bool TryPop(T& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_list.empty()) return false;
    out = m_list.front();
    m_list.pop_front();
    return true;
  }

  std::size_t Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_list.size();
  }

 private:
  mutable std::mutex m_mutex;
  std::deque<T> m_list;
};
