/*
 * Joins paths and removes folder trees, listing each folder completely before it deletes anything
 * there.
 */
#include "app/FilePathHelpers.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool isHidden(const fs::path& p) {
  const std::string name = p.filename().string();
  return !name.empty() && name[0] == '.';
}
}  // namespace

// "a" and "b" with "/" give "a/b"; "a/" and "/b" are joined unchanged to "a//b".
std::string joinPath(const std::string& folder, const std::string& name,
                     const std::string& separator) {
  std::string joined = folder;
  const bool folderEnds = !folder.empty() && isSeparator(folder.back());
  const bool nameStarts = !name.empty() && isSeparator(name.front());
  if (!folderEnds && !nameStarts) joined += separator;
  return joined + name;
}

bool removeDirectoryTree(const std::string& folder) {
  std::error_code ec;
  // A link in place of the folder is never entered.
  if (fs::is_symlink(folder, ec) || !fs::is_directory(fs::symlink_status(folder, ec))) return false;
  std::vector<std::string> folders;
  std::vector<fs::path> files;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& entry = it->path();
    if (isHidden(entry)) continue;
    // Does not follow links, so a link to a folder lands among the files and only the link is
    // removed.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(status))
      folders.push_back(joinPath(folder, entry.filename().string(), "/"));
    else
      files.push_back(entry);
  }
  // The type is asked again because the entry may have changed since the listing. A sub-folder's
  // result is ignored, and the rest is still removed.
  for (const std::string& sub : folders)
    if (fs::is_directory(fs::symlink_status(sub, ec))) removeDirectoryTree(sub);
  for (const fs::path& file : files) fs::remove(file, ec);  // failures are ignored
  fs::remove(folder, ec);  // fails, harmlessly, while a hidden entry remains
  // True means the folder could be listed, not that it is gone.
  return true;
}
