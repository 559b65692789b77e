// Whether a file can be made in a folder, asked before a long job that would write there.
#pragma once

#include <filesystem>
#include <string>

// Empty when a new file can be created in the folder (tried, then removed); otherwise the
// system's reason, such as "Permission denied" or "Read-only file system".
std::string FolderWriteProblem(const std::filesystem::path& folder);
