#include "publish/TourFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tour_folders {

namespace {

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// The moves of a merge, worked out before any is made.
struct Move {
  fs::path from;
  fs::path to;
};

void planMerge(const fs::path& staged, const fs::path& target, std::vector<fs::path>& folders,
               std::vector<Move>& moves) {
  std::error_code ec;
  const fs::file_status there = fs::symlink_status(target, ec);
  if (fs::exists(there)) {
    const std::string problem = FolderProblem(target);
    if (!problem.empty()) throw std::runtime_error(problem);
  } else {
    folders.push_back(target);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(staged)) {
    const fs::path to = target / entry.path().filename();
    if (entry.is_directory() && !entry.is_symlink()) {
      planMerge(entry.path(), to, folders, moves);
      continue;
    }
    const fs::file_status old = fs::symlink_status(to, ec);
    if (fs::is_directory(old))
      throw std::runtime_error(quoted(to) + " is a folder where the tour puts a file");
    moves.push_back({entry.path(), to});
  }
}

}  // namespace

std::string FolderProblem(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::string();
  }
  const int err = errno;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return quoted(dir) + " is a link, not a folder";
    if (!S_ISDIR(st.st_mode)) return quoted(dir) + " is not a folder";
  }
  return "cannot open the folder " + quoted(dir) + ": " + std::strerror(err);
}

std::string MakeFolder(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)  // mkdir's mode, less the umask
    return "cannot make the folder " + quoted(dir) + ": " + std::strerror(errno);
  return FolderProblem(dir);
}

fs::path MakeStagingFolder(const fs::path& parent, const std::string& kind) {
  // mkdir rather than mkdtemp: the tour is served as it was made, so it gets mkdir's mode.
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 draw(seed());
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "." + kind + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(draw)];
    const fs::path dir = parent / name;
    if (::mkdir(dir.c_str(), 0777) == 0) return dir;
    if (errno != EEXIST)
      throw std::runtime_error("cannot make a folder in " + quoted(parent) + ": " +
                               std::strerror(errno));
  }
  throw std::runtime_error("cannot make a folder in " + quoted(parent) + ": " +
                           std::strerror(EEXIST));
}

void RemoveStaleStagingFolders(const fs::path& parent, const std::string& kind) {
  const std::string prefix = "." + kind + ".";
  std::error_code ec;
  const std::time_t now = std::time(nullptr);
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || now - st.st_mtime <= 60)
      continue;
    RemoveTree(it->path());
  }
}

void MergeInto(const fs::path& staged, const fs::path& target) {
  std::vector<fs::path> folders;
  std::vector<Move> moves;
  planMerge(staged, target, folders, moves);
  for (const fs::path& dir : folders) {
    const std::string problem = MakeFolder(dir);
    if (!problem.empty()) throw std::runtime_error(problem);
  }
  for (const Move& m : moves)
    if (std::rename(m.from.c_str(), m.to.c_str()) != 0)
      throw std::runtime_error("cannot move " + quoted(m.to) + " into place: " +
                               std::strerror(errno));
}

bool HoldsTour(const fs::path& tourDir) {
  std::error_code ec;
  for (const char* part : {"index.html", "Flash", "Html5"})
    if (fs::exists(fs::symlink_status(tourDir / part, ec))) return true;
  return false;
}

void RemoveTree(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);  // removes links, never what they point at
}

}  // namespace tour_folders
