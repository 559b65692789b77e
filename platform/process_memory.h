// The memory this process holds, as the kernel counts it: the resident set now and its peak
// since the process started (what /usr/bin/time reports as the maximum resident set).
#pragma once

namespace platform {

// Kibibytes; 0 when the kernel does not tell.
long residentKb();
long peakResidentKb();

}  // namespace platform
