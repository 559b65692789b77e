/*
 * Silences libpano13's process-wide callbacks and lets a scoped time limit stop its optimiser
 * through one shared atomic deadline that the info callback polls.
 */
#include "algorithms/PTools/Pano13Hooks.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#include "algorithms/pano13.h"

namespace ZerivBase {
namespace PTools {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<Clock::rep> g_deadline{std::numeric_limits<Clock::rep>::max()};
std::atomic<bool> g_reached{false};

void discardError(char*, va_list) {}
int alwaysContinue(int, char*) { return 1; }

int continueUntilDeadline(int, char*) {
  if (Clock::now().time_since_epoch().count() < g_deadline.load()) return 1;
  // The destructor does not clear this flag; the next limit's constructor does.
  g_reached = true;
  return 0;
}

}  // namespace

void installPano13Hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    PT_setErrorFcn(&discardError);
    PT_setProgressFcn(&alwaysContinue);
    PT_setInfoDlgFcn(&continueUntilDeadline);
  });
}

OptimizerTimeLimit::OptimizerTimeLimit(Clock::duration limit) {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  const Clock::rep room = limit.count();
  g_reached = false;
  // Comparing against max - now avoids signed overflow: a limit of max would wrap past the end, so
  // it becomes max, which means no limit.
  g_deadline = room > std::numeric_limits<Clock::rep>::max() - now ? std::numeric_limits<Clock::rep>::max() : now + room;
}

OptimizerTimeLimit::~OptimizerTimeLimit() { g_deadline = std::numeric_limits<Clock::rep>::max(); }

bool OptimizerTimeLimit::reached() const { return g_reached.load(); }

}  // namespace PTools
}  // namespace ZerivBase
