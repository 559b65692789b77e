/*
 * Measures a job's two sizes against up to three limits and keeps the broken one with the least
 * left. A limit that is unknown is skipped, so no answer can also mean that nothing was known.
 */
#include "platform/memory_shortfall.h"

#include <cstdio>

namespace platform {

std::optional<MemoryShortfall> memoryShortfall(std::uint64_t resident, std::uint64_t mapped, const MemoryRoom& room) {
  std::optional<MemoryShortfall> worst;
  const auto consider = [&](std::uint64_t needed, std::optional<std::uint64_t> there, const char* what) {
    if (!there || needed <= *there) return;
    // With 8 GB needed, 5 free and 3 left in the group, the group replaces the first; a tie keeps
    // the earlier limit.
    if (!worst || *there < worst->there) worst = MemoryShortfall{needed, *there, what};
  };
  consider(resident, room.freeWithSwap, "free (memory and swap)");
  // Use already past the limit counts as 0 left; the unsigned subtraction would wrap to a huge
  // room.
  if (room.addressLimit)
    consider(mapped, *room.addressLimit > room.addressInUse ? *room.addressLimit - room.addressInUse : 0,
             "left of the address space this program may use");
  consider(resident, room.groupRoom, "left within the memory limit of this program's control group");
  return worst;
}

std::string memorySizeText(std::uint64_t bytes) {
  char text[32];
  const double gb = double(bytes) / 1e9;
  if (gb >= 1) std::snprintf(text, sizeof text, "%.1f GB", gb);
  else std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1e6);
  return text;
}

}  // namespace platform
