#include "platform/free_heap.h"

#include <malloc.h>

// Under a sanitizer the heap is the sanitizer's own: glibc's trim would walk arenas that were
// never set up.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VELMORA_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED_HEAP 1
#endif

namespace platform {

void releaseFreeHeap() {
#if defined(__GLIBC__) && !defined(VELMORA_SANITIZED_HEAP)
  malloc_trim(0);
#endif
}

}  // namespace platform
