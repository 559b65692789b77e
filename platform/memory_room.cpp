#include "platform/memory_room.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include <sys/resource.h>

namespace platform {
namespace {

// The value of "Key:   1234 kB" lines, in bytes.
std::optional<std::uint64_t> kilobyteField(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != ':') continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t kb = 0;
    if (fields >> kb) return kb * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

// A cgroup file holding one number; none for "max" (no limit) or a file that is not there.
std::optional<std::uint64_t> numberFile(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return std::nullopt;
  try {
    return std::stoull(word);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// One hierarchy of /proc/self/cgroup: the unified one ("0::/path") or the memory
// controller's of the older kind ("4:memory:/path"), with its file names.
struct Hierarchy {
  std::string prefix, subfolder, limitFile, usageFile;
  // memory.stat's counts of the group and all below it, as usage counts them.
  std::string activeFile, inactiveFile, dirty, writeback;
};
const Hierarchy kHierarchies[] = {
    {"0::", "", "memory.max", "memory.current", "active_file", "inactive_file", "file_dirty", "file_writeback"},
    {"memory:", "/memory", "memory.limit_in_bytes", "memory.usage_in_bytes", "total_active_file",
     "total_inactive_file", "total_dirty", "total_writeback"},
};

// The "key value" lines of memory.stat.
std::optional<std::uint64_t> statField(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string name;
  std::uint64_t value = 0;
  while (in >> name >> value)
    if (name == key) return value;
  return std::nullopt;
}

// What the kernel takes back from the group without writing anything: its file pages, active
// or inactive, less those still to be written. Usage counts them, but a job's allocation only
// makes the kernel drop them (photos read, earlier saves written and synced); a page read twice
// is active, and is dropped all the same once the inactive ones are gone.
std::uint64_t reclaimableFilePages(const std::string& dir, const Hierarchy& h) {
  const std::string stat = dir + "/memory.stat";
  const std::uint64_t cached = statField(stat, h.activeFile).value_or(0) + statField(stat, h.inactiveFile).value_or(0);
  const std::uint64_t unwritten = statField(stat, h.dirty).value_or(0) + statField(stat, h.writeback).value_or(0);
  return cached > unwritten ? cached - unwritten : 0;
}

std::optional<std::string> ownGroup(const std::string& file, const Hierarchy& h) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t at = h.prefix == "0::" ? 0 : line.find(':') + 1;
    if (at != std::string::npos && line.compare(at, h.prefix.size(), h.prefix) == 0)
      return line.substr(at + h.prefix.size());
  }
  return std::nullopt;
}

// The older hierarchy writes "no limit" as a number near 2^63.
constexpr std::uint64_t kNoLimit = std::uint64_t(1) << 62;

std::optional<std::uint64_t> groupRoom(const MemorySources& s, const Hierarchy& h) {
  const std::optional<std::string> group = ownGroup(s.selfCgroup, h);
  if (!group) return std::nullopt;
  std::optional<std::uint64_t> room;
  std::string path = *group;
  // A limit on any group above ours holds for us too.
  while (true) {
    const std::string dir = s.cgroupRoot + h.subfolder + (path == "/" ? std::string() : path);
    const std::optional<std::uint64_t> max = numberFile(dir + "/" + h.limitFile);
    if (max && *max < kNoLimit) {
      const std::uint64_t usage = numberFile(dir + "/" + h.usageFile).value_or(0);
      const std::uint64_t reclaimable = reclaimableFilePages(dir, h);
      const std::uint64_t used = usage > reclaimable ? usage - reclaimable : 0;
      const std::uint64_t left = *max > used ? *max - used : 0;
      room = room ? std::min(*room, left) : left;
    }
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return room;
}

std::optional<std::uint64_t> groupRoom(const MemorySources& s) {
  std::optional<std::uint64_t> room;
  for (const Hierarchy& h : kHierarchies)
    if (const auto r = groupRoom(s, h)) room = room ? std::min(*room, *r) : *r;
  return room;
}

std::optional<std::uint64_t> systemAddressLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::mutex g_queryLock;
MemoryRoomQuery g_query;

}  // namespace

MemoryRoom readMemoryRoom(const MemorySources& sources) {
  MemoryRoom room;
  const auto available = kilobyteField(sources.meminfo, "MemAvailable");
  if (available) room.freeWithSwap = *available + kilobyteField(sources.meminfo, "SwapFree").value_or(0);
  room.addressLimit = sources.addressLimit ? sources.addressLimit() : systemAddressLimit();
  room.addressInUse = kilobyteField(sources.selfStatus, "VmSize").value_or(0);
  room.groupRoom = groupRoom(sources);
  return room;
}

MemoryRoomQuery setMemoryRoomQuery(MemoryRoomQuery query) {
  std::lock_guard<std::mutex> lock(g_queryLock);
  return std::exchange(g_query, std::move(query));
}

MemoryRoom currentMemoryRoom() {
  MemoryRoomQuery query;
  {
    std::lock_guard<std::mutex> lock(g_queryLock);
    query = g_query;
  }
  return query ? query() : readMemoryRoom();
}

}  // namespace platform
