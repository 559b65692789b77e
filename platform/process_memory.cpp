/*
 * Each call rereads the process's status text and parses the number after the wanted key, so the
 * two figures come from separate snapshots.
 */
#include "platform/process_memory.h"

#include <fstream>
#include <string>

namespace platform {
namespace {

long statusField(const char* name) {
  std::ifstream status("/proc/self/status");
  // The colon stops a longer field name from matching.
  const std::string key = std::string(name) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

}  // namespace

long residentKb() { return statusField("VmRSS"); }
long peakResidentKb() { return statusField("VmHWM"); }

}  // namespace platform
