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

// Removes every entry of the folder (symbolic links are removed, never followed) but keeps it
// and its owner record.
void clearRunTempDir();

// Removes the folder with everything in it now (at a signal, before the process ends); a
// later runTempDir() makes a new one.
void removeRunTempDir();

// Removes the run folders under base whose owning process has ended (a run killed before it
// could clean up): only folders of ours (our name, our user, an owner record naming a process
// that no longer exists), never following a link. The default base is the one runTempDir()
// uses. Returns how many were removed.
int sweepDeadRunTempDirs();
int sweepDeadRunTempDirs(const std::filesystem::path& base);

}  // namespace platform
