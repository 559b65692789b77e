// How much memory a large job may still take: free memory and swap, the process's address-space
// limit, and the memory limit of its control group (and of the groups above it). Each figure
// comes from a file or a call that tests can replace.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct MemoryRoom {
  std::optional<std::uint64_t> freeWithSwap;   // MemAvailable + SwapFree; none where unknown
  std::optional<std::uint64_t> addressLimit;   // RLIMIT_AS; none when unlimited
  std::uint64_t addressInUse = 0;              // the process's mapped size now (VmSize)
  // The least room of the own control group and those above it: the limit less what is used,
  // where used is usage less the clean file pages the kernel takes back at no cost
  // (memory.max, memory.current and memory.stat's active_file and inactive_file less
  // file_dirty and file_writeback; memory.limit_in_bytes, memory.usage_in_bytes and
  // total_active_file and total_inactive_file less total_dirty and total_writeback on the
  // older hierarchy).
  std::optional<std::uint64_t> groupRoom;
};

// Where the figures are read; the defaults are the running system's.
struct MemorySources {
  std::string meminfo = "/proc/meminfo";
  std::string selfStatus = "/proc/self/status";
  std::string selfCgroup = "/proc/self/cgroup";
  std::string cgroupRoot = "/sys/fs/cgroup";
  // The address-space limit; none when unlimited. Default: getrlimit(RLIMIT_AS).
  std::function<std::optional<std::uint64_t>()> addressLimit;
};

MemoryRoom readMemoryRoom(const MemorySources& sources = MemorySources());

// The room now: readMemoryRoom() unless a query is set. Returns the previous query; an empty
// one restores the system's.
using MemoryRoomQuery = std::function<MemoryRoom()>;
MemoryRoomQuery setMemoryRoomQuery(MemoryRoomQuery query);
MemoryRoom currentMemoryRoom();

}  // namespace platform
