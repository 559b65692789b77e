// The run's private temporary folder: made once per process with mkdtemp (mode 0700),
// removed at exit. Every intermediate file of a run lives inside it, so nothing is created
// with a predictable name in a shared folder.
#pragma once

#include <filesystem>

namespace platform {

// Where the private folder is made; the default is $TMPDIR, else /tmp. Takes effect only
// before the first call of runTempDir().
void setRunTempBase(const std::filesystem::path& base);

// The folder, created on first use. Throws std::runtime_error when it cannot be made.
const std::filesystem::path& runTempDir();

// Removes every entry of the folder (symbolic links are removed, never followed) but keeps it.
void clearRunTempDir();

}  // namespace platform
