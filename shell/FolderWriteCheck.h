// Whether a file can be made in a folder, asked before a long job that would write there.
#pragma once

#include <filesystem>
#include <string>

// Empty when a new file can be created in the folder (tried, then removed); otherwise the
// system's reason, such as "Permission denied" or "Read-only file system" ("the folder takes
// no new files" for a folder that is there but refuses them as if it were not, as /proc does).
std::string FolderWriteProblem(const std::filesystem::path& folder);
