// Giving the heap's free pages back to the system. The heap keeps what is freed for the next
// request; threads that each free large buffers keep as many such reserves, which add up.
#pragma once

namespace platform {

// Returns the free pages of every heap of the process; what stays in use is untouched.
void releaseFreeHeap();

}  // namespace platform
