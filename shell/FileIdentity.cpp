/*
 * Resolves names by following links one hop at a time, so that a name whose target is not made yet
 * still resolves. The comparisons work on the last hop of LinkHops(), which gives up after 40
 * links and so ends a ring of them.
 */
#include "shell/FileIdentity.h"

#include <sys/stat.h>

#include <system_error>

namespace fs = std::filesystem;

std::vector<fs::path> LinkHops(const fs::path& name) {
  std::error_code ec;
  fs::path path = fs::absolute(name, ec);
  if (ec) path = name;
  std::vector<fs::path> hops = {path};
  // A dangling link leads to where its target would be made; weakly_canonical stops at it.
  for (int hop = 0; hop < 40; ++hop) {
    // Only the folder is resolved, so that the last element stays a link to be read below.
    const fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
    if (!ec) path = folder / path.filename();
    if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    // A relative target counts from the link's folder: /a/l to ../b is kept as /b.
    path = target.is_absolute() ? target : path.parent_path() / target;
    hops.push_back(path.lexically_normal());
  }
  hops.push_back(path.lexically_normal());
  return hops;
}

fs::path ResolvedPath(const fs::path& name) { return LinkHops(name).back(); }

bool SameFile(const fs::path& a, const fs::path& b) {
  if (ResolvedPath(a) == ResolvedPath(b)) return true;
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsWithin(const fs::path& name, const fs::path& folder) {
  const fs::path inner = ResolvedPath(name);
  const fs::path outer = ResolvedPath(folder);
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last element of a path with a trailing slash
    // Whole elements are compared, so /data/photos2 is not within /data/photos.
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}
