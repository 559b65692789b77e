// What writing to a name would do, decided before the work: a file to be replaced (a link is
// followed and its target replaced), a stream to be written through (a character device such
// as /dev/null, a pipe, "-" for standard output, or standard output by /dev/stdout), or a
// refusal (a folder, a socket, a block device).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

struct OutputTarget {
  enum class Kind { File, Stream, Refused };
  Kind kind = Kind::File;
  // File: the resolved name to replace. Stream: the name to open, or "-".
  std::filesystem::path path;
  std::string problem;  // Refused: why, for the user ("is a folder")

  bool isStdout() const { return kind == Kind::Stream && path == "-"; }
};

OutputTarget ExamineOutput(const std::filesystem::path& name);

// For tests: the stat that ExamineOutput asks (following links); none restores the system's.
// A device node cannot be made or safely replaced in a test.
using OutputStat = std::function<int(const char* path, struct stat* st)>;
void SetOutputStatForTesting(OutputStat stat);
