/*
 * A fixed table of atomic slots, where 0 means free, holds the process groups. Registering claims
 * a slot and unregistering clears it by compare-and-swap, so neither waits for the other or for
 * the sweep.
 */
#include "platform/live_children.h"

#include <signal.h>
#include <time.h>

#include <atomic>

namespace platform {
namespace {

constexpr int kSlots = 64;
std::atomic<pid_t> g_groups[kSlots];
std::atomic<bool> g_ending{false};

}  // namespace

void registerLiveChild(pid_t group) {
  for (auto& slot : g_groups) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, group)) break;
  }
  // Started while the program was already ending: the sweep may have passed this slot.
  if (g_ending) ::kill(-group, SIGKILL);
}

void unregisterLiveChild(pid_t group) {
  for (auto& slot : g_groups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

void endLiveChildren(int graceMs) {
  // Set before the slots are read, while registerLiveChild fills its slot before it reads the
  // flag: a recorded group is thus seen by at least one side.
  g_ending = true;
  bool any = false;
  for (auto& slot : g_groups) {
    const pid_t group = slot.load();
    if (group > 0 && ::kill(-group, SIGTERM) == 0) any = true;
  }
  if (!any) return;
  struct timespec pause = {graceMs / 1000, (graceMs % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
  for (auto& slot : g_groups) {
    const pid_t group = slot.load();
    if (group > 0) ::kill(-group, SIGKILL);
  }
}

}  // namespace platform
