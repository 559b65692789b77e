#include "publish/TourFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "shell/SafeFileWrite.h"

namespace fs = std::filesystem;

namespace tour_folders {

namespace {

// In every folder the program makes beside a tour: what tells it from a user's folder of the
// same name. Never moved into the tour.
const char* const kMark = ".velmora-made";
// In the folder of the earlier files: the moves of a replacement, written before the first.
const char* const kJournal = ".velmora-moves";

std::atomic<void (*)(int)> g_stepHook{nullptr};

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

std::string systemError(const std::string& what, int err) { return what + ": " + std::strerror(err); }

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The moves of a replacement, worked out before any is made; paths relative to the root.
struct Move {
  fs::path from;
  fs::path to;
  bool earlier;  // a file was at `to` and is kept aside meanwhile
};

struct Journal {
  std::vector<fs::path> staged;   // the staging folders the files come from
  std::vector<fs::path> folders;  // made for the moves, parents first
  std::vector<Move> moves;
};

fs::path inRoot(const fs::path& p, const fs::path& root) {
  const fs::path rel = p.lexically_normal().lexically_relative(root.lexically_normal());
  if (rel.empty() || *rel.begin() == "..")
    throw std::runtime_error(quoted(p) + " is not in " + quoted(root));
  return rel;
}

void planMerge(const fs::path& staged, const fs::path& target, const fs::path& root, bool top,
               Journal& journal) {
  if (present(target)) {
    const std::string problem = FolderProblem(target);
    if (!problem.empty()) throw std::runtime_error(problem);
  } else {
    journal.folders.push_back(inRoot(target, root));
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(staged)) {
    if (top && entry.path().filename() == kMark) continue;
    const fs::path to = target / entry.path().filename();
    if (entry.is_directory() && !entry.is_symlink()) {
      planMerge(entry.path(), to, root, false, journal);
      continue;
    }
    std::error_code ec;
    const fs::file_status old = fs::symlink_status(to, ec);
    if (fs::is_directory(old))
      throw std::runtime_error(quoted(to) + " is a folder where the tour puts a file");
    journal.moves.push_back({inRoot(entry.path(), root), inRoot(to, root), fs::exists(old)});
  }
}

Json::Value pathList(const std::vector<fs::path>& paths) {
  Json::Value list(Json::arrayValue);
  for (const fs::path& p : paths) list.append(p.string());
  return list;
}

std::string journalText(const Journal& journal) {
  Json::Value root(Json::objectValue);
  root["staged"] = pathList(journal.staged);
  root["folders"] = pathList(journal.folders);
  Json::Value moves(Json::arrayValue);
  for (const Move& m : journal.moves) {
    Json::Value move(Json::objectValue);
    move["from"] = m.from.string();
    move["to"] = m.to.string();
    move["earlier"] = m.earlier;
    moves.append(move);
  }
  root["moves"] = moves;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root);
}

// A relative path that stays inside the root.
fs::path journalPath(const Json::Value& value, const fs::path& file) {
  if (!value.isString()) throw std::runtime_error(quoted(file) + " is not a journal of moves");
  const fs::path p = fs::path(value.asString()).lexically_normal();
  if (p.empty() || p.is_absolute() || *p.begin() == "..")
    throw std::runtime_error(quoted(file) + " names a file outside its folder");
  return p;
}

Journal readJournal(const fs::path& file) {
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  std::unique_ptr<Json::CharReader> parse(reader.newCharReader());
  const std::string text = ReadWholeFile(file, 64 << 20);
  if (!parse->parse(text.data(), text.data() + text.size(), &root, &errors) ||
      !root.isObject() || !root["staged"].isArray() || !root["folders"].isArray() ||
      !root["moves"].isArray())
    throw std::runtime_error(quoted(file) + " is not a journal of moves");
  Journal journal;
  for (const Json::Value& p : root["staged"]) journal.staged.push_back(journalPath(p, file));
  for (const Json::Value& p : root["folders"]) journal.folders.push_back(journalPath(p, file));
  for (const Json::Value& m : root["moves"]) {
    if (!m.isObject() || !m["earlier"].isBool())
      throw std::runtime_error(quoted(file) + " is not a journal of moves");
    journal.moves.push_back(
        {journalPath(m["from"], file), journalPath(m["to"], file), m["earlier"].asBool()});
  }
  return journal;
}

// Counts the changes of one replacement for the test hook.
class Steps {
 public:
  void operator()() {
    if (void (*hook)(int) = g_stepHook.load()) hook(count_++);
  }

 private:
  int count_ = 0;
};

// Keeps the earlier file at kept: a second link where the file system has them, so that the
// file's name never goes missing; else it moves there.
bool keepEarlier(const fs::path& file, const fs::path& kept) {
  std::error_code ec;
  fs::create_directories(kept.parent_path(), ec);
  return ::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), 0) == 0 ||
         std::rename(file.c_str(), kept.c_str()) == 0;
}

// Puts the earlier files back from aside, the last move first, takes away the files moved in
// where there were none, and removes the folders made for the moves (when empty). Works from
// the journal alone, whichever moves were made: a move not made is left as it is. False when
// an earlier file could not be put back (it is still in aside).
bool undo(const Journal& journal, const fs::path& root, const fs::path& aside) {
  bool whole = true;
  for (auto m = journal.moves.rbegin(); m != journal.moves.rend(); ++m) {
    const fs::path to = root / m->to;
    const fs::path kept = aside / m->to;
    if (m->earlier) {
      if (present(kept) && std::rename(kept.c_str(), to.c_str()) != 0) whole = false;
    } else if (!present(root / m->from) && present(to)) {
      // The staged file is gone, so the file at its place is the one it became.
      if (::unlink(to.c_str()) != 0 && errno != ENOENT) whole = false;
    }
  }
  for (auto dir = journal.folders.rbegin(); dir != journal.folders.rend(); ++dir)
    ::rmdir((root / *dir).c_str());
  return whole;
}

// Holds the folder of a replacement for as long as it lives: another process that finds the
// folder locked leaves it alone. The lock goes with the process, however it ends.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& dir, bool wait)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

void removeStaging(const Journal& journal, const fs::path& root) {
  for (const fs::path& dir : journal.staged) RemoveOwnFolder(root / dir);
}

bool namedAs(const std::string& name, const std::string& kind) {
  const std::string prefix = "." + kind + ".";
  return name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0;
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
    if (::mkdir(dir.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      throw std::runtime_error("cannot make a folder in " + quoted(parent) + ": " +
                               std::strerror(errno));
    }
    const int mark = ::open((dir / kMark).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mark < 0) {
      const int err = errno;
      ::rmdir(dir.c_str());
      throw std::runtime_error("cannot make a folder in " + quoted(parent) + ": " +
                               std::strerror(err));
    }
    ::close(mark);
    return dir;
  }
  throw std::runtime_error("cannot make a folder in " + quoted(parent) + ": " +
                           std::strerror(EEXIST));
}

bool IsOwnFolder(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  struct stat mark {};
  return ::lstat((dir / kMark).c_str(), &mark) == 0 && S_ISREG(mark.st_mode) &&
         mark.st_uid == ::geteuid();
}

void RemoveOwnFolder(const fs::path& dir) {
  if (!IsOwnFolder(dir)) return;
  std::error_code ec;
  std::vector<fs::path> inside;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() != kMark) inside.push_back(it->path());
  // The mark goes last, so that a removal cut short leaves a folder still known as ours.
  for (const fs::path& p : inside) fs::remove_all(p, ec);  // removes links, not what they name
  ::unlink((dir / kMark).c_str());
  ::rmdir(dir.c_str());
}

void RemoveStaleStagingFolders(const fs::path& parent, const std::string& kind) {
  std::error_code ec;
  const std::time_t now = std::time(nullptr);
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    if (!namedAs(it->path().filename().string(), kind)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || now - st.st_mtime <= 60) continue;
    RemoveOwnFolder(it->path());
  }
}

void MoveIntoPlace(const std::vector<StagedPart>& parts, const fs::path& root) {
  Journal journal;
  for (const StagedPart& part : parts) {
    journal.staged.push_back(inRoot(part.staged, root));
    planMerge(part.staged, part.target, root, true, journal);
  }
  const fs::path aside = MakeStagingFolder(root, "replaced");
  const FolderLock lock(aside, true);
  Steps step;
  try {
    step();
    WriteFileReplacing(aside / kJournal, journalText(journal), FileMode::Private);
  } catch (...) {
    RemoveOwnFolder(aside);
    throw;
  }
  try {
    for (const fs::path& dir : journal.folders) {
      step();
      const std::string problem = MakeFolder(root / dir);
      if (!problem.empty()) throw std::runtime_error(problem);
    }
    for (const Move& m : journal.moves) {
      const fs::path to = root / m.to;
      if (m.earlier) {
        step();
        if (!keepEarlier(to, aside / m.to))
          throw std::runtime_error(systemError("cannot replace " + quoted(to), errno));
      }
      step();
      if (std::rename((root / m.from).c_str(), to.c_str()) != 0)
        throw std::runtime_error(systemError("cannot replace " + quoted(to), errno));
    }
  } catch (const std::runtime_error& e) {
    if (!undo(journal, root, aside))
      throw std::runtime_error(std::string(e.what()) +
                               "; the earlier files that could not be put back are in " +
                               quoted(aside) + " under their own names, and go back at the "
                               "next publish into " + quoted(root));
    RemoveOwnFolder(aside);
    throw;
  }
  // Done: without its journal the folder holds only what was replaced.
  step();
  ::unlink((aside / kJournal).c_str());
  RemoveOwnFolder(aside);
}

void UndoInterruptedReplacements(const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (namedAs(it->path().filename().string(), "replaced") && IsOwnFolder(it->path()))
      found.push_back(it->path());
  for (const fs::path& aside : found) {
    const FolderLock lock(aside, false);
    if (!lock.held()) continue;  // a replacement still under way
    if (!present(aside / kJournal)) {
      // Cut short before its first move, or after its last one.
      RemoveOwnFolder(aside);
      continue;
    }
    const Journal journal = readJournal(aside / kJournal);
    if (!undo(journal, root, aside))
      throw std::runtime_error("an earlier publish into " + quoted(root) +
                               " was cut short, and its earlier files cannot all be put back "
                               "from " + quoted(aside));
    removeStaging(journal, root);
    RemoveOwnFolder(aside);
  }
}

bool HoldsTour(const fs::path& tourDir) {
  for (const char* part : {"index.html", "Flash", "Html5"})
    if (present(tourDir / part)) return true;
  return false;
}

void SetMoveStepHook(void (*hook)(int step)) { g_stepHook = hook; }

}  // namespace tour_folders
