// Whether a job's memory fits the room there is (memory_room), and if not, the tightest limit
// it breaks, in words a user reads.
#pragma once

#include "platform/memory_room.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct MemoryShortfall {
  std::uint64_t needed = 0;  // what the job needs against that limit
  std::uint64_t there = 0;   // what is left of it
  const char* what = "";     // the room, as "… is <what>": "free (memory and swap)"
};

// resident: the bytes the job makes resident; mapped: the address space it takes. None when
// both fit.
std::optional<MemoryShortfall> memoryShortfall(std::uint64_t resident, std::uint64_t mapped, const MemoryRoom& room);

// "2.4 GB": bytes in the unit a user reads.
std::string memorySizeText(std::uint64_t bytes);

}  // namespace platform
