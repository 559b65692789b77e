// Memory for large, short-lived work images straight from the system, asked to be backed by
// large pages where the system offers them: a fresh buffer is then touched with a few page
// faults instead of one per 4 KiB, which on a busy or virtual machine costs more than the
// arithmetic done on it. Small requests come from the heap as usual.
#pragma once

#include <cstddef>

namespace platform {

// At least bytes bytes aligned to alignment (a power of two up to 4096); throws
// std::bad_alloc when there is no memory.
void* allocateLargeBlock(std::size_t bytes, std::size_t alignment);
// Gives back a block from allocateLargeBlock; null is ignored.
void freeLargeBlock(void* block);

// bytes rounded up to whole large pages, starting on a large-page boundary, straight from the
// system; throws std::bad_alloc. For callers that size their blocks to whole large pages.
void* mapLargePages(std::size_t bytes);
// Gives back what mapLargePages(bytes) gave; null is ignored.
void unmapLargePages(void* pages, std::size_t bytes) noexcept;

}  // namespace platform
