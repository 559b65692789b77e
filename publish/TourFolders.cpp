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

namespace {

// One file put into place; kept names the earlier file while the replacement may still be
// undone, empty when there was none.
struct Placed {
  fs::path to;
  fs::path kept;
};

std::string systemError(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Keeps the earlier file at kept: a second link where the file system has them, so that the
// file's name never goes missing; else it moves there.
bool keepEarlier(const fs::path& file, const fs::path& kept) {
  return ::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), 0) == 0 ||
         std::rename(file.c_str(), kept.c_str()) == 0;
}

// Undoes the placed files, the last first, and removes the folders made for them; false when
// something could not be put back (then it is still in the aside folder).
bool undo(const std::vector<Placed>& placed, const std::vector<fs::path>& made) {
  bool whole = true;
  for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
    const bool back = p->kept.empty() ? ::unlink(p->to.c_str()) == 0 || errno == ENOENT
                                      : std::rename(p->kept.c_str(), p->to.c_str()) == 0;
    whole = whole && back;
  }
  for (auto dir = made.rbegin(); dir != made.rend(); ++dir) ::rmdir(dir->c_str());
  return whole;
}

}  // namespace

void MoveIntoPlace(const std::vector<StagedPart>& parts, const fs::path& asideIn) {
  std::vector<fs::path> folders;
  std::vector<Move> moves;
  for (const StagedPart& part : parts) planMerge(part.staged, part.target, folders, moves);
  const fs::path aside = MakeStagingFolder(asideIn, "replaced");
  std::vector<fs::path> made;
  std::vector<Placed> placed;
  try {
    for (const fs::path& dir : folders) {
      const std::string problem = MakeFolder(dir);
      if (!problem.empty()) throw std::runtime_error(problem);
      made.push_back(dir);
    }
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const Move& m = moves[i];
      Placed p{m.to, fs::path()};
      std::error_code ec;
      if (fs::exists(fs::symlink_status(m.to, ec))) {
        p.kept = aside / std::to_string(i);
        if (!keepEarlier(m.to, p.kept)) throw std::runtime_error(systemError("cannot replace " + quoted(m.to), errno));
      }
      if (std::rename(m.from.c_str(), m.to.c_str()) != 0) {
        const int err = errno;
        if (!p.kept.empty() && fs::exists(fs::symlink_status(m.to, ec))) ::unlink(p.kept.c_str());
        else if (!p.kept.empty()) std::rename(p.kept.c_str(), m.to.c_str());
        throw std::runtime_error(systemError("cannot replace " + quoted(m.to), err));
      }
      placed.push_back(p);
    }
  } catch (const std::runtime_error& e) {
    if (!undo(placed, made))
      throw std::runtime_error(std::string(e.what()) + "; the earlier files that could not be put back are in " +
                               quoted(aside));
    RemoveTree(aside);
    throw;
  }
  RemoveTree(aside);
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
