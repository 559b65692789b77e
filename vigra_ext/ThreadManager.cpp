#include "vigra_ext/ThreadManager.h"

namespace vigra_ext {

ThreadManager* ThreadManager::instance() {
  // Deliberately leaked: remaps may still run while static destructors do.
  static ThreadManager* const manager = new ThreadManager();
  return manager;
}

std::vector<AppBase::DummyMultiProgressDisplay> createWorkerProgressDisplays(unsigned count) {
  return std::vector<AppBase::DummyMultiProgressDisplay>(count);
}

}  // namespace vigra_ext
