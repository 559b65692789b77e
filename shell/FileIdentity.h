// Whether two names lead to one file, as the system resolves them: links followed, ".." taken,
// and the same file under two names (a hard link) told by its device and inode. For keeping
// what a run writes off what it reads.
#pragma once

#include <filesystem>
#include <vector>

// The names a name leads through, itself first and its resolved path last: each link's
// folder resolved, then the link followed.
std::vector<std::filesystem::path> LinkHops(const std::filesystem::path& name);

// The absolute path a name leads to, every link followed, also where the file (or a link's
// target) does not exist yet: the name a new file would be created under.
std::filesystem::path ResolvedPath(const std::filesystem::path& name);

// True when a and b are one file: the same resolved path, or, for files that exist, the same
// device and inode.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True when name is folder, or lies somewhere below it, both resolved.
bool IsWithin(const std::filesystem::path& name, const std::filesystem::path& folder);
