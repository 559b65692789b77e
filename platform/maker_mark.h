// The mark a process puts on the files and folders it makes where others may find them, so
// that a later run removes only what a process that has ended left: the host, the process
// number and its start time (a number used again belongs to a later start).
#pragma once

#include <string>

namespace platform {

// This process's mark: "<host>.<pid>.<start>", of letters, digits and dots only, so that it
// fits in a file name on any file system.
std::string makerMark();

// What a mark tells of its maker: unknown when it is not of makerMark's form or names another
// host; gone when the process it names has ended (gone, its number now another process's, or
// a zombie waiting to be reaped).
enum class Maker { unknown, alive, gone };
Maker makerState(const std::string& mark);
inline bool makerIsGone(const std::string& mark) { return makerState(mark) == Maker::gone; }

// A file name of head and tail that fits in a folder (255 bytes), head cut short at a UTF-8
// character's start where the two are longer: a mark makes a temporary's name longer than the
// name it stands in for.
std::string fitFileName(const std::string& head, const std::string& tail);

// The start time of a process in clock ticks since the boot; 0 when it is gone or unknown.
unsigned long long processStartTime(long pid);

// True when the process that started at startTime (0: at any time) has ended.
bool processHasEnded(long pid, unsigned long long startTime);

}  // namespace platform
