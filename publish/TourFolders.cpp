#include "publish/TourFolders.h"

#include "platform/maker_mark.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

namespace fs = std::filesystem;

namespace tour_folders {

namespace {

// In every folder the program makes beside a tour: what tells it from a user's folder of the
// same name. Never moved into the tour.
const char* const kMark = ".velmora-made";
// In the folder of the earlier files: the moves of a replacement, written before the first.
const char* const kJournal = ".velmora-moves";
const char* const kJournalPart = ".velmora-moves.part";
// Beside the journal: one slot a move, filled once its file is in place with what it is there
// (a rename moves the change time, so the journal cannot know it beforehand).
const char* const kLanded = ".velmora-landed";
constexpr std::size_t kLandedSlot = 128;
// The folder of the earlier files of a replacement, and what it becomes when its journal does
// not fit the folder: a folder no publish undoes or removes.
const char* const kAsideKind = "replaced";
const char* const kSetAsideKind = "earlier";
// The kinds of staging folders a journal may name.
const char* const kStagedKinds[] = {"tour", "Flash", "Html5"};
const std::uintmax_t kJournalLimit = 64 << 20;

std::atomic<void (*)(int)> g_stepHook{nullptr};
std::atomic<void (*)(int)> g_busyHook{nullptr};
std::atomic<long long> g_waitLimitMs{10 * 60 * 1000};

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

std::string systemError(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

Fd openFolderAt(int at, const std::string& name) {
  return Fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> namesIn(int dirFd) {
  std::vector<std::string> names;
  const int copy = ::dup(dirFd);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

// Taken without waiting; false only when another holds it (a lock the file system cannot take
// does not stop anything).
bool lockNow(int fd) {
  int result;
  do result = ::flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0 || errno != EWOULDBLOCK;
}

struct FileId {
  unsigned long long dev = 0;
  unsigned long long ino = 0;
  bool operator==(const FileId& other) const { return dev == other.dev && ino == other.ino; }
};

FileId idOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Everything that tells one file from another that took its inode number once it was freed (as
// ext4 hands it on at once), or from the same file changed since: a rename, a write, a chmod or
// a new link all move the change time.
struct Stamp {
  FileId id;
  long long size = 0;
  long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
  bool operator==(const Stamp& o) const {
    return id == o.id && size == o.size && mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec &&
           ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
  }
};

Stamp stampOf(const struct stat& st) {
  return {idOf(st), static_cast<long long>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// Plain names only: nothing absolute, no "." or "..", no empty part.
bool isPlainRelative(const fs::path& p) {
  if (p.empty() || p.is_absolute()) return false;
  for (const fs::path& part : p) {
    const std::string s = part.string();
    if (s.empty() || s == "." || s == "..") return false;
  }
  return true;
}

bool namedAs(const std::string& name, const std::string& kind) {
  const std::string prefix = "." + kind + ".";
  if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// What a path below the root is now.
struct Found {
  bool present = false;
  bool reachable = true;  // false: a part of the way is a link or a file
  bool folder = false;
  FileId id;
  Stamp stamp;
};

// The files below a folder, reached from its descriptor one name at a time without following
// links: nothing named by a path below it can lie outside it, whatever links are planted there.
class Beneath {
 public:
  explicit Beneath(int root) : root_(root) {}

  // The folder rel ("" for the root), made when missing with make; -1 with errno set when a
  // part of the way is missing, a link or not a folder.
  int folder(const fs::path& rel, bool make = false) {
    if (rel.empty()) return root_;
    const auto found = open_.find(rel.string());
    if (found != open_.end()) return found->second.get();
    const int parent = folder(rel.parent_path(), make);
    if (parent < 0) return -1;
    const std::string name = rel.filename().string();
    if (make && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    Fd fd = openFolderAt(parent, name);
    if (!fd.ok()) return -1;
    const int got = fd.get();
    open_.emplace(rel.string(), std::move(fd));
    return got;
  }

  // The folder that holds rel, and rel's name in it.
  std::pair<int, std::string> place(const fs::path& rel, bool make = false) {
    return {folder(rel.parent_path(), make), rel.filename().string()};
  }

  Found find(const fs::path& rel) {
    Found f;
    struct stat st {};
    if (rel.empty()) {
      f.present = f.folder = ::fstat(root_, &st) == 0;
      f.id = idOf(st);
      return f;
    }
    const auto [dir, name] = place(rel);
    if (dir < 0 || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      f.reachable = errno == ENOENT;
      return f;
    }
    f.present = true;
    f.folder = S_ISDIR(st.st_mode);
    f.id = idOf(st);
    f.stamp = stampOf(st);
    return f;
  }

  // After rel is removed: its descriptor, and those below it, go.
  void forget(const fs::path& rel) {
    const std::string key = rel.string();
    for (auto it = open_.begin(); it != open_.end();)
      it = it->first == key || it->first.rfind(key + "/", 0) == 0 ? open_.erase(it) : std::next(it);
  }

 private:
  int root_;
  std::map<std::string, Fd> open_;
};

// The moves of a replacement, worked out before any is made; paths relative to the root. Each
// file is known by its identity, so that an undo takes away only a file it moved in.
struct Move {
  fs::path from;
  fs::path to;
  bool earlier;  // a file was at `to` and is kept aside meanwhile
  FileId id;     // the file moved in
  FileId was;    // the earlier file
  std::optional<Stamp> landed;  // the file moved in, as it was once in place
};

// Only a file that is still all it was when it was moved in is the program's: a file the user
// put at that name since may carry the same inode number, and even the same size and times.
bool movedIn(const Found& now, const Move& m) {
  return now.present && now.id == m.id && m.landed && now.stamp == *m.landed;
}

struct Journal {
  FileId root;                    // the folder it was written for
  std::vector<fs::path> staged;   // the staging folders the files come from
  std::vector<fs::path> folders;  // made for the moves, parents first
  std::vector<Move> moves;
};

// Why a journal read back does not fit the folder.
class Unfit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The path of p below root: "" for root itself.
fs::path inRoot(const fs::path& p, const fs::path& root) {
  const fs::path rel = p.lexically_normal().lexically_relative(root.lexically_normal());
  if (rel == ".") return fs::path();
  if (!isPlainRelative(rel)) throw std::runtime_error(quoted(p) + " is not in " + quoted(root));
  return rel;
}

void planMerge(Beneath& tree, const fs::path& root, const fs::path& staged,
               const fs::path& target, bool top, Journal& journal) {
  const Found place = tree.find(target);
  if (place.present && !place.folder) throw std::runtime_error(FolderProblem(root / target));
  if (!place.reachable) throw std::runtime_error(FolderProblem(root / target));
  if (!place.present) journal.folders.push_back(target);
  const int stagedFd = tree.folder(staged);
  if (stagedFd < 0) throw std::runtime_error(FolderProblem(root / staged));
  for (const std::string& name : namesIn(stagedFd)) {
    if (top && name == kMark) continue;
    struct stat st {};
    if (::fstatat(stagedFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      throw std::runtime_error(systemError("cannot read " + quoted(root / staged / name), errno));
    if (S_ISDIR(st.st_mode)) {
      planMerge(tree, root, staged / name, target / name, false, journal);
      continue;
    }
    const Found old = tree.find(target / name);
    if (old.folder)
      throw std::runtime_error(quoted(root / target / name) + " is a folder where the tour puts a file");
    journal.moves.push_back({staged / name, target / name, old.present, idOf(st), old.id, {}});
  }
}

Json::Value idValue(const FileId& id) {
  Json::Value v(Json::arrayValue);
  v.append(Json::UInt64(id.dev));
  v.append(Json::UInt64(id.ino));
  return v;
}

Json::Value pathList(const std::vector<fs::path>& paths) {
  Json::Value list(Json::arrayValue);
  for (const fs::path& p : paths) list.append(p.string());
  return list;
}

std::string journalText(const Journal& journal) {
  Json::Value root(Json::objectValue);
  root["root"] = idValue(journal.root);
  root["staged"] = pathList(journal.staged);
  root["folders"] = pathList(journal.folders);
  Json::Value moves(Json::arrayValue);
  for (const Move& m : journal.moves) {
    Json::Value move(Json::objectValue);
    move["from"] = m.from.string();
    move["to"] = m.to.string();
    move["earlier"] = m.earlier;
    move["id"] = idValue(m.id);
    if (m.earlier) move["was"] = idValue(m.was);
    moves.append(move);
  }
  root["moves"] = moves;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root);
}

fs::path journalPath(const Json::Value& value) {
  if (!value.isString()) throw Unfit("it is not a journal of moves");
  const fs::path p(value.asString());
  if (!isPlainRelative(p)) throw Unfit("it names " + quoted(p) + ", which is not a path below the folder");
  return p;
}

FileId journalId(const Json::Value& value) {
  if (!value.isArray() || value.size() != 2 || !value[0].isUInt64() || !value[1].isUInt64())
    throw Unfit("it is not a journal of moves");
  return {value[0].asUInt64(), value[1].asUInt64()};
}

// What the moves that were made found in place; a slot that is empty or unreadable leaves its
// file unproven, and so kept.
void readLanded(int asideFd, Journal& journal) {
  const Fd fd(::openat(asideFd, kLanded, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return;
  for (std::size_t i = 0; i < journal.moves.size(); ++i) {
    char slot[kLandedSlot + 1] = {};
    if (::pread(fd.get(), slot, kLandedSlot, static_cast<off_t>(i * kLandedSlot)) !=
        static_cast<ssize_t>(kLandedSlot))
      return;
    Stamp s;
    char end = 0;
    if (std::sscanf(slot, "%llu %llu %lld %lld %lld %lld %lld%c", &s.id.dev, &s.id.ino, &s.size,
                    &s.mtimeSec, &s.mtimeNsec, &s.ctimeSec, &s.ctimeNsec, &end) == 8 &&
        end == '\n')
      journal.moves[i].landed = s;
  }
}

// The journal in the folder of earlier files, opened without following a link and without
// waiting for a writer (a pipe), and read only when it is a file of this user. Nothing when
// there is none.
std::optional<Journal> readJournal(int asideFd) {
  const Fd fd(::openat(asideFd, kJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) throw Unfit("it is a link");
    throw Unfit(systemError("it cannot be opened", errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw Unfit(systemError("it cannot be read", errno));
  if (!S_ISREG(st.st_mode)) throw Unfit("it is not a file");
  if (st.st_uid != ::geteuid()) throw Unfit("it belongs to another user");
  std::string text;
  char piece[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Unfit(systemError("it cannot be read", errno));
    if (n == 0) break;
    text.append(piece, static_cast<std::size_t>(n));
    if (text.size() > kJournalLimit) throw Unfit("it is too large");
  }
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  std::unique_ptr<Json::CharReader> parse(reader.newCharReader());
  if (!parse->parse(text.data(), text.data() + text.size(), &root, &errors) ||
      !root.isObject() || !root["staged"].isArray() || !root["folders"].isArray() ||
      !root["moves"].isArray())
    throw Unfit("it is not a journal of moves");
  Journal journal;
  journal.root = journalId(root["root"]);
  for (const Json::Value& p : root["staged"]) journal.staged.push_back(journalPath(p));
  for (const Json::Value& p : root["folders"]) journal.folders.push_back(journalPath(p));
  for (const Json::Value& m : root["moves"]) {
    if (!m.isObject() || !m["earlier"].isBool()) throw Unfit("it is not a journal of moves");
    const bool earlier = m["earlier"].asBool();
    journal.moves.push_back({journalPath(m["from"]), journalPath(m["to"]), earlier,
                             journalId(m["id"]), earlier ? journalId(m["was"]) : FileId(), {}});
  }
  readLanded(asideFd, journal);
  return journal;
}

// Why the journal does not fit what the folder holds now, or empty. It must be this folder's,
// name only staging folders of the program's and the folders of its moves, reach every place
// without a link, and find at each place the file it moved in, the earlier file, or nothing.
std::string misfit(const Journal& journal, Beneath& tree, const FileId& root,
                   const fs::path& aside) {
  if (!(journal.root == root)) return "it was written for another folder";
  for (const fs::path& staged : journal.staged) {
    bool named = false;
    for (const char* kind : kStagedKinds) named |= namedAs(staged.string(), kind);
    if (!named) return "it names " + quoted(staged) + " as a staging folder";
  }
  // A folder made for the moves holds one of them, or lies in one that does (an empty one).
  std::set<std::string> folders = {std::string()};
  for (const Move& m : journal.moves)
    for (fs::path p = m.to.parent_path(); !p.empty(); p = p.parent_path()) folders.insert(p.string());
  for (const fs::path& dir : journal.folders) {
    if (!folders.count(dir.parent_path().string()))
      return "it names " + quoted(dir) + " as a folder of its moves";
    folders.insert(dir.string());
  }
  for (const Move& m : journal.moves) {
    const Found now = tree.find(m.to);
    const Found kept = tree.find(aside / m.to);
    if (!now.reachable || !kept.reachable) return "the way to " + quoted(m.to) + " runs through a link or a file";
    const bool ours = movedIn(now, m);
    if (now.present && !ours && !(m.earlier && now.id == m.was))
      return quoted(m.to) + " is not the file it moved in there, or was changed since, and is kept";
    if (ours && m.earlier && !kept.present) return "the earlier " + quoted(m.to) + " is missing";
  }
  return std::string();
}

// Counts the changes of one replacement, or of one undo, for the test hook.
class Steps {
 public:
  void operator()() {
    if (void (*hook)(int) = g_stepHook.load()) hook(count_++);
  }

 private:
  int count_ = 0;
};

// Puts the earlier files back from aside, the last move first, takes away the files it moved
// in where there were none, and removes the folders made for the moves (when empty). A place
// that holds neither the file moved in nor nothing is left as it is. False when an earlier
// file could not be put back (it is still in aside).
bool undo(const Journal& journal, Beneath& tree, const fs::path& aside, Steps& step) {
  bool whole = true;
  for (auto m = journal.moves.rbegin(); m != journal.moves.rend(); ++m) {
    const Found now = tree.find(m->to);
    if (!now.reachable) {
      whole = false;
      continue;
    }
    const bool ours = movedIn(now, *m);
    if (m->earlier) {
      if (now.present && !ours) continue;  // the earlier file is there
      if (!tree.find(aside / m->to).present) {
        whole = whole && !ours;
        continue;
      }
      step();
      const auto [keptDir, keptName] = tree.place(aside / m->to);
      const auto [toDir, toName] = tree.place(m->to);
      if (keptDir < 0 || toDir < 0 ||
          ::renameat(keptDir, keptName.c_str(), toDir, toName.c_str()) != 0)
        whole = false;
    } else if (ours) {
      step();
      const auto [toDir, toName] = tree.place(m->to);
      if (toDir < 0 || (::unlinkat(toDir, toName.c_str(), 0) != 0 && errno != ENOENT)) whole = false;
    }
  }
  for (auto dir = journal.folders.rbegin(); dir != journal.folders.rend(); ++dir) {
    const Found f = tree.find(*dir);
    if (!f.present || !f.folder) continue;
    step();
    const auto [parent, name] = tree.place(*dir);
    tree.forget(*dir);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);  // only when empty
  }
  return whole;
}

bool isOwnAt(int parentFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid())
    return false;
  const Fd dir = openFolderAt(parentFd, name);
  struct stat mark {};
  return dir.ok() && ::fstatat(dir.get(), kMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(mark.st_mode) && mark.st_uid == ::geteuid();
}

void removeContents(int dirFd, bool keepMark) {
  for (const std::string& name : namesIn(dirFd)) {
    if (keepMark && name == kMark) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const Fd sub = openFolderAt(dirFd, name);
      if (sub.ok()) removeContents(sub.get(), false);
      ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(dirFd, name.c_str(), 0);
    }
  }
}

// Whether the maker of a folder of ours, which the caller now holds, has ended: by the maker's
// mark in it, or, for a mark of an earlier version that names no maker, by an age of more than
// unmarkedAge seconds.
bool makerHasEnded(int dirFd, std::time_t unmarkedAge) {
  const Fd mark(::openat(dirFd, kMark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!mark.ok() || ::fstat(mark.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char text[256];
  const ssize_t n = ::read(mark.get(), text, sizeof text);
  if (n > 0) return platform::makerIsGone(std::string(text, static_cast<std::size_t>(n)));
  struct stat dir {};
  return ::fstat(dirFd, &dir) == 0 && std::time(nullptr) - dir.st_mtime >= unmarkedAge;
}

// The mark goes last, so that a removal cut short leaves a folder still known as ours.
void removeOwnAt(int parentFd, const std::string& name) {
  if (!isOwnAt(parentFd, name)) return;
  const Fd dir = openFolderAt(parentFd, name);
  if (!dir.ok()) return;
  removeContents(dir.get(), true);
  ::unlinkat(dir.get(), kMark, 0);
  ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

std::string randomLetters() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mutex drawLock;
  static std::mt19937 draw{std::random_device()()};
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::lock_guard<std::mutex> lock(drawLock);
  std::string s;
  for (int i = 0; i < 6; ++i) s += kLetters[pick(draw)];
  return s;
}

// A new folder of the program's in the parent, marked and held (locked) through fd.
struct OwnFolder {
  std::string name;
  Fd fd;
};

OwnFolder makeOwnFolder(int parentFd, const fs::path& parent, const std::string& kind) {
  // mkdir rather than mkdtemp: the tour is served as it was made, so it gets mkdir's mode.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "." + kind + "." + randomLetters();
    if (::mkdirat(parentFd, name.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      throw std::runtime_error(systemError("cannot make a folder in " + quoted(parent), errno));
    }
    Fd dir = openFolderAt(parentFd, name);
    // Held before it is marked: a marked folder nobody holds is one whose maker has ended.
    if (dir.ok()) lockNow(dir.get());  // it is new: nobody else holds it
    const Fd mark(dir.ok() ? ::openat(dir.get(), kMark,
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                           : -1);
    // The maker's mark inside tells the same where the file system takes no locks.
    const std::string maker = platform::makerMark();
    if (!mark.ok() || ::write(mark.get(), maker.data(), maker.size()) != static_cast<ssize_t>(maker.size())) {
      const int err = errno;
      if (mark.ok()) ::unlinkat(dir.get(), kMark, 0);
      ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
      throw std::runtime_error(systemError("cannot make a folder in " + quoted(parent), err));
    }
    return {name, std::move(dir)};
  }
  throw std::runtime_error(systemError("cannot make a folder in " + quoted(parent), EEXIST));
}

// The staging folders this process holds, until they are removed.
std::mutex g_heldLock;
std::map<std::string, Fd>& heldFolders() {
  static std::map<std::string, Fd> held;
  return held;
}

std::string heldKey(const fs::path& dir) { return dir.lexically_normal().string(); }

void letGo(const fs::path& dir) {
  std::lock_guard<std::mutex> lock(g_heldLock);
  heldFolders().erase(heldKey(dir));
}

// Where this run notes the staging folders it makes, so that the next start finds those of a
// run killed outright wherever they are; and the notes of this run, by folder.
std::mutex g_recordsLock;
fs::path g_recordsDir;
std::map<std::string, fs::path> g_records;

bool isStagingName(const std::string& name) {
  for (const char* kind : kStagedKinds)
    if (namedAs(name, kind)) return true;
  return false;
}

void recordStaging(const fs::path& dir) {
  std::lock_guard<std::mutex> lock(g_recordsLock);
  if (g_recordsDir.empty()) return;
  std::error_code ec;
  const std::string text = fs::absolute(dir, ec).lexically_normal().string();
  if (ec) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path note = g_recordsDir / (randomLetters() + randomLetters());
    Fd fd(::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) {
      if (errno == EEXIST) continue;
      return;  // without a note the folder is still swept by the next publish into its place
    }
    if (::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()))
      g_records[heldKey(dir)] = note;
    else
      ::unlink(note.c_str());
    return;
  }
}

void forgetStaging(const fs::path& dir) {
  std::lock_guard<std::mutex> lock(g_recordsLock);
  const auto found = g_records.find(heldKey(dir));
  if (found == g_records.end()) return;
  ::unlink(found->second.c_str());
  g_records.erase(found);
}

// Who holds a lock on the file: from the kernel's table of locks, as "process 1234, started
// 2026-12-17 14:02:11", or empty when it cannot be told.
std::string lockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::string();
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  long pid = 0;
  while (pid == 0 && std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number, kind, advisory, mode, file;
    long holder = 0;
    // Waiters are listed with "->" and are not holders.
    if (!(words >> number >> kind) || kind != "FLOCK") continue;
    if (words >> advisory >> mode >> holder >> file && file == want) pid = holder;
  }
  if (pid <= 0) return std::string();
  std::string told = "process " + std::to_string(pid);
  // The start is field 22 of its stat, in clock ticks since the boot.
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  const std::size_t nameEnd = stat.rfind(')');
  std::istringstream fields(nameEnd == std::string::npos ? std::string() : stat.substr(nameEnd + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
  std::ifstream bootStat("/proc/stat");
  long long boot = 0;
  while (boot == 0 && std::getline(bootStat, line))
    if (line.rfind("btime ", 0) == 0) boot = std::atoll(line.c_str() + 6);
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (ticks == 0 || boot == 0 || hz <= 0) return told;
  const std::time_t started = static_cast<std::time_t>(boot + static_cast<long long>(ticks / hz));
  std::tm local {};
  char when[32];
  if (::localtime_r(&started, &local) && std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local))
    told += ", started " + std::string(when);
  return told;
}

// Holds the tour folder against other publishes until fd is closed (or the process ends,
// however it ends); waits while another holds it, as keepWaiting and the wait limit allow.
void lockTour(int rootFd, const fs::path& root, const KeepWaiting& keepWaiting) {
  const auto start = std::chrono::steady_clock::now();
  std::string holder;
  for (int tries = 0; !lockNow(rootFd); ++tries) {
    if (void (*hook)(int) = g_busyHook.load()) hook(tries);
    if (tries % 50 == 0) holder = lockHolder(rootFd);
    const std::string other =
        "another publish into " + quoted(root) +
        (holder.empty() ? std::string() : " (" + holder + ")") + " is under way and holds the folder";
    const bool waited = std::chrono::steady_clock::now() - start >
                        std::chrono::milliseconds(g_waitLimitMs.load());
    if (waited || (keepWaiting && !keepWaiting(other)))
      throw std::runtime_error(other + "; publish again once it has finished");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Fd openRoot(const fs::path& root) {
  Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) {
    const std::string problem = FolderProblem(root);
    throw std::runtime_error(problem.empty() ? "cannot open the folder " + quoted(root) : problem);
  }
  return fd;
}

// Renames the folder of earlier files so that no publish undoes or removes it, and takes its
// mark away; the notice names where its files wait now.
std::string setAside(int rootFd, const fs::path& root, const std::string& aside,
                     const std::string& why) {
  const std::string told = "an earlier publish into " + quoted(root) +
                           " was cut short, and its journal of moves does not fit what the "
                           "folder holds now (" + why + "), so nothing of it was undone";
  std::string name = "." + std::string(kSetAsideKind) + aside.substr(aside.rfind('.'));
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct stat st {};
    if (::fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) break;
    name = "." + std::string(kSetAsideKind) + "." + randomLetters();
  }
  if (::renameat(rootFd, aside.c_str(), rootFd, name.c_str()) != 0)
    throw std::runtime_error(systemError(told + "; the earlier files it kept wait in " +
                                             quoted(root / aside) + ", which cannot be set aside",
                                         errno));
  const Fd dir = openFolderAt(rootFd, name);
  if (dir.ok()) ::unlinkat(dir.get(), kMark, 0);
  return told + "; the earlier files it kept wait in " + quoted(root / name);
}

// Undoes the replacements into the root that were cut short; the caller holds the root's lock.
std::vector<std::string> undoInterrupted(int rootFd, const fs::path& root) {
  std::vector<std::string> notices;
  struct stat rootStat {};
  if (::fstat(rootFd, &rootStat) != 0) return notices;
  for (const std::string& name : namesIn(rootFd)) {
    if (!namedAs(name, kAsideKind) || !isOwnAt(rootFd, name)) continue;
    const Fd aside = openFolderAt(rootFd, name);
    if (!aside.ok() || !lockNow(aside.get())) continue;  // a replacement still under way
    std::optional<Journal> journal;
    std::string why;
    try {
      journal = readJournal(aside.get());
      // Cut short before its first move, or after its last one.
      if (!journal) {
        removeOwnAt(rootFd, name);
        continue;
      }
    } catch (const Unfit& e) {
      why = e.what();
    }
    Beneath tree(rootFd);
    if (why.empty()) why = misfit(*journal, tree, idOf(rootStat), name);
    if (!why.empty()) {
      Steps()();
      notices.push_back(setAside(rootFd, root, name, why));
      continue;
    }
    Steps step;
    if (!undo(*journal, tree, name, step))
      throw std::runtime_error("an earlier publish into " + quoted(root) +
                               " was cut short, and its earlier files cannot all be put back "
                               "from " + quoted(root / name));
    for (const fs::path& staged : journal->staged) {
      removeOwnAt(rootFd, staged.string());
      letGo(root / staged);
      forgetStaging(root / staged);
    }
    step();
    ::unlinkat(aside.get(), kJournal, 0);
    removeOwnAt(rootFd, name);
  }
  return notices;
}

// Written whole or not at all: a journal cut short is never found.
void writeJournal(int asideFd, const fs::path& aside, const std::string& text) {
  const auto fail = [&](int err) {
    ::unlinkat(asideFd, kJournalPart, 0);
    throw std::runtime_error(systemError("cannot write " + quoted(aside / kJournal), err));
  };
  Fd fd(::openat(asideFd, kJournalPart, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.ok()) fail(errno);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) fail(errno);
  if (::close(fd.release()) != 0) fail(errno);
  if (::renameat(asideFd, kJournalPart, asideFd, kJournal) != 0) fail(errno);
}

// The slots of the moves, empty, taken before the first move so that filling them needs no
// more room on the disk.
Fd makeLanded(int asideFd, const fs::path& aside, std::size_t moves) {
  const auto fail = [&](int err) {
    throw std::runtime_error(systemError("cannot write " + quoted(aside / kLanded), err));
  };
  Fd fd(::openat(asideFd, kLanded, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.ok()) fail(errno);
  const std::string empty(std::max<std::size_t>(moves, 1) * kLandedSlot, '\0');
  for (std::size_t done = 0; done < empty.size();) {
    const ssize_t n = ::write(fd.get(), empty.data() + done, empty.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

// What the file moved in is once in place, kept for an undo by this run and, in its slot, for
// one after a kill.
void recordLanded(int landedFd, const fs::path& aside, std::size_t index, int toDir,
                  const std::string& toName, Move& m) {
  struct stat st {};
  if (::fstatat(toDir, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  const Stamp s = stampOf(st);
  m.landed = s;
  char slot[kLandedSlot] = {};
  std::snprintf(slot, sizeof slot, "%llu %llu %lld %lld %lld %lld %lld\n", s.id.dev, s.id.ino,
                s.size, s.mtimeSec, s.mtimeNsec, s.ctimeSec, s.ctimeNsec);
  if (::pwrite(landedFd, slot, kLandedSlot, static_cast<off_t>(index * kLandedSlot)) !=
      static_cast<ssize_t>(kLandedSlot))
    throw std::runtime_error(systemError("cannot write " + quoted(aside / kLanded), errno));
}

// Keeps the earlier file: a second link where the file system has them, so that the file's
// name never goes missing; else it moves there.
bool keepEarlier(int toDir, const std::string& toName, int keptDir, const std::string& keptName) {
  return ::linkat(toDir, toName.c_str(), keptDir, keptName.c_str(), 0) == 0 ||
         ::renameat(toDir, toName.c_str(), keptDir, keptName.c_str()) == 0;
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
  // A link at the tour's place would put the staging folder, and so the tour, elsewhere.
  const Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!parentFd.ok()) {
    const int err = errno;
    const std::string problem = FolderProblem(parent);
    throw std::runtime_error(problem.empty() ? systemError("cannot make a folder in " + quoted(parent), err)
                                             : problem);
  }
  OwnFolder made = makeOwnFolder(parentFd.get(), parent, kind);
  const fs::path dir = parent / made.name;
  recordStaging(dir);
  std::lock_guard<std::mutex> lock(g_heldLock);
  heldFolders()[heldKey(dir)] = std::move(made.fd);
  return dir;
}

bool IsOwnFolder(const fs::path& dir) {
  const fs::path normal = dir.lexically_normal();
  const fs::path parent = normal.has_parent_path() ? normal.parent_path() : fs::path(".");
  const Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return parentFd.ok() && isOwnAt(parentFd.get(), normal.filename().string());
}

void RemoveOwnFolder(const fs::path& dir) {
  const fs::path normal = dir.lexically_normal();
  const fs::path parent = normal.has_parent_path() ? normal.parent_path() : fs::path(".");
  const Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parentFd.ok()) removeOwnAt(parentFd.get(), normal.filename().string());
  letGo(dir);
  forgetStaging(dir);
}

void RemoveStaleStagingFolders(const fs::path& parent, const std::string& kind) {
  // Never through a link: what lies beyond it is not the tour's.
  const Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!parentFd.ok()) return;
  for (const std::string& name : namesIn(parentFd.get())) {
    if (!namedAs(name, kind) || !isOwnAt(parentFd.get(), name)) continue;
    const Fd dir = openFolderAt(parentFd.get(), name);
    if (!dir.ok() || !lockNow(dir.get())) continue;  // a live publish is writing into it
    if (makerHasEnded(dir.get(), 61)) removeOwnAt(parentFd.get(), name);
  }
}

void RemoveStaleStagingFolders(const fs::path& parent) {
  for (const char* kind : kStagedKinds) RemoveStaleStagingFolders(parent, kind);
}

int RemoveStagingFoldersOfEndedRuns(const fs::path& records) {
  std::error_code ec;
  fs::create_directories(records, ec);
  ::chmod(records.c_str(), 0700);
  {
    std::lock_guard<std::mutex> lock(g_recordsLock);
    g_recordsDir = records;
  }
  int removed = 0;
  const Fd recordsFd(::open(records.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!recordsFd.ok()) return 0;
  for (const std::string& name : namesIn(recordsFd.get())) {
    std::string text;
    {
      const Fd note(::openat(recordsFd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat st {};
      if (!note.ok() || ::fstat(note.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 65536)
        continue;
      text.resize(static_cast<std::size_t>(st.st_size));
      if (::read(note.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) continue;
    }
    const fs::path dir = fs::path(text).lexically_normal();
    bool done = true;  // the note goes unless a live run still holds the folder
    if (dir.is_absolute() && isStagingName(dir.filename().string())) {
      const Fd parentFd(::open(dir.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      const std::string leaf = dir.filename().string();
      if (parentFd.ok() && isOwnAt(parentFd.get(), leaf)) {
        const Fd held = openFolderAt(parentFd.get(), leaf);
        // A note names a folder of a run that noted it: its hold alone tells for older marks.
        if (held.ok() && lockNow(held.get()) && makerHasEnded(held.get(), 0)) {
          removeOwnAt(parentFd.get(), leaf);
          ++removed;
        } else {
          done = false;
        }
      }
    }
    if (done) ::unlinkat(recordsFd.get(), name.c_str(), 0);
  }
  return removed;
}

TourState TourStateOf(const fs::path& tourDir) {
  TourState state;
  const Fd rootFd(::open(tourDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!rootFd.ok()) return state;
  // Every publish moves a new index page in; the parts' folders show one made or replaced.
  for (const char* part : {"index.html", "Flash", "Html5"}) {
    struct stat st {};
    std::string& seen = state.parts.emplace_back(part);
    if (::fstatat(rootFd.get(), part, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const Stamp s = stampOf(st);
    seen += " " + std::to_string(s.id.dev) + " " + std::to_string(s.id.ino);
    if (!S_ISDIR(st.st_mode))
      seen += " " + std::to_string(s.size) + " " + std::to_string(s.mtimeSec) + "." +
              std::to_string(s.mtimeNsec) + " " + std::to_string(s.ctimeSec) + "." +
              std::to_string(s.ctimeNsec);
  }
  return state;
}

std::vector<std::string> MoveIntoPlace(const std::vector<StagedPart>& parts, const fs::path& root,
                                       const KeepWaiting& keepWaiting,
                                       const std::optional<TourState>& expected) {
  const Fd rootFd = openRoot(root);
  lockTour(rootFd.get(), root, keepWaiting);
  // What another publish left cut short goes first: the moves are planned on a whole tour.
  std::vector<std::string> notices = undoInterrupted(rootFd.get(), root);
  // Another publish may have put its tour there since this one looked: it is never replaced
  // unasked.
  if (expected && !(TourStateOf(root) == *expected))
    throw std::runtime_error("another publish put a tour into " + quoted(root) +
                             " while this one was written, and it is kept; publish again to "
                             "replace it");
  Beneath tree(rootFd.get());
  Journal journal;
  journal.root = tree.find(fs::path()).id;
  for (const StagedPart& part : parts) {
    journal.staged.push_back(inRoot(part.staged, root));
    planMerge(tree, root, journal.staged.back(), inRoot(part.target, root), true, journal);
  }
  const OwnFolder aside = makeOwnFolder(rootFd.get(), root, kAsideKind);
  Steps step;
  Fd landed;
  try {
    step();
    landed = makeLanded(aside.fd.get(), root / aside.name, journal.moves.size());
    writeJournal(aside.fd.get(), root / aside.name, journalText(journal));
  } catch (...) {
    removeOwnAt(rootFd.get(), aside.name);
    throw;
  }
  try {
    std::size_t index = 0;
    for (const fs::path& dir : journal.folders) {
      step();
      const auto [parent, name] = tree.place(dir);
      if (parent < 0 || (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST))
        throw std::runtime_error(systemError("cannot make the folder " + quoted(root / dir), errno));
      if (tree.folder(dir) < 0) throw std::runtime_error(FolderProblem(root / dir));
    }
    for (Move& m : journal.moves) {
      const fs::path to = root / m.to;
      const auto [toDir, toName] = tree.place(m.to);
      if (toDir < 0) throw std::runtime_error(systemError("cannot replace " + quoted(to), errno));
      if (m.earlier) {
        step();
        const auto [keptDir, keptName] = tree.place(aside.name / m.to, true);
        if (keptDir < 0 || !keepEarlier(toDir, toName, keptDir, keptName))
          throw std::runtime_error(systemError("cannot replace " + quoted(to), errno));
      }
      step();
      const auto [fromDir, fromName] = tree.place(m.from);
      if (fromDir < 0 || ::renameat(fromDir, fromName.c_str(), toDir, toName.c_str()) != 0)
        throw std::runtime_error(systemError("cannot replace " + quoted(to), errno));
      recordLanded(landed.get(), root / aside.name, index++, toDir, toName, m);
    }
  } catch (const std::runtime_error& e) {
    Steps undoStep;
    if (!undo(journal, tree, aside.name, undoStep))
      throw std::runtime_error(std::string(e.what()) +
                               "; the earlier files that could not be put back are in " +
                               quoted(root / aside.name) + " under their own names, and go back "
                               "at the next publish into " + quoted(root));
    removeOwnAt(rootFd.get(), aside.name);
    throw;
  }
  // Done: without its journal the folder holds only what was replaced.
  step();
  ::unlinkat(aside.fd.get(), kJournal, 0);
  removeOwnAt(rootFd.get(), aside.name);
  return notices;
}

std::vector<std::string> UndoInterruptedReplacements(const fs::path& root,
                                                     const KeepWaiting& keepWaiting) {
  const Fd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!rootFd.ok()) return {};
  lockTour(rootFd.get(), root, keepWaiting);
  return undoInterrupted(rootFd.get(), root);
}

bool HoldsTour(const fs::path& tourDir) {
  for (const char* part : {"index.html", "Flash", "Html5"}) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(tourDir / part, ec))) return true;
  }
  return false;
}

void SetMoveStepHook(void (*hook)(int step)) { g_stepHook = hook; }

void SetBusyHook(void (*hook)(int tries)) { g_busyHook = hook; }

void SetLockWaitLimit(std::chrono::milliseconds limit) { g_waitLimitMs = limit.count(); }

}  // namespace tour_folders
