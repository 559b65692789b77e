// Replacing a tour whole or not at all, even when the program is killed in the middle of the
// moves, and only ever removing folders of the program's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "publish/TourFolders.h"
#include "shell/SafeFileWrite.h"
#include "tests/publish/immutable_file.h"
#include "tests/shell/app_shell_test_support.h"

namespace fs = std::filesystem;

namespace {

// The files of the earlier tour and of the new one, by their place in the tour folder; the new
// one brings a file and a folder the earlier had not.
const std::vector<std::string> kEarlier = {
    "index.html",      "Flash/Pano.html",     "Flash/Pano.xml",
    "Flash/scene/Pano.jpg", "Html5/Pano.html", "Html5/VTscene/Pano/Ipad/Pano_0.jpg",
    "Html5/VTscene/Pano/Ipad/Pano_1.jpg"};
const std::vector<std::string> kNew = {
    "index.html",          "Flash/Pano.html",    "Flash/Pano.xml",  "Flash/scene/Pano.jpg",
    "Flash/sound.mp3",     "Html5/Pano.html",    "Html5/VTscene/Pano/Ipad/Pano_0.jpg",
    "Html5/VTscene/Pano/Ipad/Pano_1.jpg", "Html5/VTscene/Pano/Iphone/Pano_0.jpg"};
// The user's own, which no replacement touches.
const std::vector<std::string> kUsers = {"notes.txt", "Html5/notes.txt"};

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Every file below dir with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = ReadWholeFile(entry.path());
  return files;
}

// The files of the tour and the user's, without the program's folders beside them.
std::map<std::string, std::string> tourIn(const fs::path& dir) {
  std::map<std::string, std::string> files = filesIn(dir);
  for (auto f = files.begin(); f != files.end();)
    f = f->first.rfind(".", 0) == 0 ? files.erase(f) : std::next(f);
  return files;
}

std::map<std::string, std::string> tourOf(const std::vector<std::string>& files,
                                          const std::string& tag) {
  std::map<std::string, std::string> tour;
  for (const std::string& f : files) tour[f] = tag + f;
  for (const std::string& f : kUsers) tour[f] = "the user's " + f;
  return tour;
}

std::vector<fs::path> namedLike(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

// The earlier tour with the user's files in root, and the new tour staged beside it as the
// publishing thread stages it.
std::vector<tour_folders::StagedPart> prepare(const fs::path& root) {
  fs::remove_all(root);
  for (const auto& [file, text] : tourOf(kEarlier, "earlier ")) put(root / file, text);
  std::vector<tour_folders::StagedPart> parts;
  for (const char* kind : {"tour", "Flash", "Html5"}) {
    const bool own = std::string(kind) == "tour";
    const fs::path staged = tour_folders::MakeStagingFolder(root, kind);
    for (const std::string& f : kNew) {
      const bool ofKind = own ? f.find('/') == std::string::npos : f.rfind(std::string(kind) + "/", 0) == 0;
      if (ofKind) put(staged / (own ? f : f.substr(f.find('/') + 1)), "new " + f);
    }
    parts.push_back({staged, own ? root : root / kind});
  }
  return parts;
}

int g_stopAt = -1;
void stopHere(int step) {
  if (step == g_stopAt) _exit(3);
}

// Runs the change (a replacement or an undo) in a child that is stopped dead before its change
// k: true when the child got that far, false when it finished first.
bool killedAt(int k, const std::function<void()>& change) {
  const pid_t child = ::fork();
  if (child == 0) {
    g_stopAt = k;
    tour_folders::SetMoveStepHook(&stopHere);
    try {
      change();
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "it failed at step " << k;
  return WEXITSTATUS(status) == 3;
}

bool replaceKilledAt(const std::vector<tour_folders::StagedPart>& parts, const fs::path& root,
                     int k) {
  return killedAt(k, [&] { tour_folders::MoveIntoPlace(parts, root); });
}

// The earlier files kept aside carry their own names and folders.
void expectEarlierFilesUnderTheirNames(const fs::path& root) {
  for (const fs::path& aside : namedLike(root, ".replaced.")) {
    for (const auto& [file, text] : filesIn(aside)) {
      if (file.rfind(".velmora-", 0) == 0) continue;  // the mark and the journal
      EXPECT_EQ(text, "earlier " + file) << "kept aside as " << file;
    }
  }
}

// Killed before each change of a republish in turn, the folder holds a mix of the two tours;
// the next publish into it undoes the cut-short one first, and then the earlier tour is there
// whole, with nothing of the program's left beside it.
TEST(TourReplacement, AReplacementKilledAtAnyMoveIsUndoneWhole) {
  app_test::TempFolder temp;
  const fs::path root = temp.path() / "Pano";
  int killed = 0;
  for (int k = 0; k < 200; ++k) {
    SCOPED_TRACE("killed before change " + std::to_string(k));
    const std::vector<tour_folders::StagedPart> parts = prepare(root);
    if (!replaceKilledAt(parts, root, k)) {
      // Past the last change: the new tour is in place and nothing else is left.
      for (const fs::path& dir : namedLike(root, ".")) tour_folders::RemoveOwnFolder(dir);
      EXPECT_EQ(filesIn(root), tourOf(kNew, "new "));
      break;
    }
    ++killed;
    expectEarlierFilesUnderTheirNames(root);
    tour_folders::UndoInterruptedReplacements(root);
    EXPECT_TRUE(namedLike(root, ".replaced.").empty());
    // Staging folders of a kill before the journal are left for the stale sweep; they hold
    // only the new tour.
    EXPECT_EQ(tourIn(root), tourOf(kEarlier, "earlier "));
    if (testing::Test::HasFailure()) break;
  }
  // The journal, a folder, every earlier file kept and every file moved, the journal's end.
  EXPECT_EQ(killed, 1 + 1 + 7 + 9 + 1);

  // After an undo, the tour can be replaced again.
  const std::vector<tour_folders::StagedPart> parts = prepare(root);
  ASSERT_TRUE(replaceKilledAt(parts, root, 10));
  tour_folders::UndoInterruptedReplacements(root);
  const std::vector<tour_folders::StagedPart> again = prepare(root);
  tour_folders::MoveIntoPlace(again, root);
  for (const tour_folders::StagedPart& part : again) tour_folders::RemoveOwnFolder(part.staged);
  EXPECT_EQ(filesIn(root), tourOf(kNew, "new "));
}

using publish_test::setImmutable;

// The folder and every folder below it.
void setImmutableTree(const fs::path& dir, bool on) {
  setImmutable(dir, on);
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_directory()) setImmutable(entry.path(), on);
}

fs::path g_lockAtStep;
int g_lockAt = -1;
void lockHere(int step) {
  if (step == g_lockAt) setImmutableTree(g_lockAtStep, true);
}

// A folder that cannot be written to once some files have moved: the undo cannot finish
// either. The earlier files wait under their names, and once the folder can be written again,
// the next publish's undo puts them back.
TEST(TourReplacement, AnUndoThatCannotFinishIsFinishedByTheNextPublish) {
  app_test::TempFolder temp;
  const fs::path root = temp.path() / "Pano";
  const std::vector<tour_folders::StagedPart> parts = prepare(root);
  const fs::path locked = root / "Html5";
  if (!setImmutable(locked, true)) GTEST_SKIP() << "this file system or user cannot lock a folder";
  setImmutable(locked, false);
  // Once the index page, the Flash part and two changes of the HTML5 part are made.
  g_lockAtStep = locked;
  g_lockAt = 15;
  tour_folders::SetMoveStepHook(&lockHere);
  std::string why;
  try {
    tour_folders::MoveIntoPlace(parts, root);
  } catch (const std::exception& e) {
    why = e.what();
  }
  tour_folders::SetMoveStepHook(nullptr);
  setImmutableTree(locked, false);
  const std::vector<fs::path> aside = namedLike(root, ".replaced.");
  ASSERT_EQ(aside.size(), 1u) << why;
  EXPECT_NE(why.find(aside[0].string()), std::string::npos) << why;
  expectEarlierFilesUnderTheirNames(root);
  int moved = 0;
  for (const auto& [file, text] : filesIn(root / "Html5")) moved += text.rfind("new ", 0) == 0;
  EXPECT_GE(moved, 1) << "the HTML5 part holds new files that could not go back";

  tour_folders::UndoInterruptedReplacements(root);
  EXPECT_TRUE(namedLike(root, ".replaced.").empty());
  EXPECT_EQ(tourIn(root), tourOf(kEarlier, "earlier "));
}

// A staging folder with a file in it, made in parent by a process that has ended since.
bool leftByAnEndedRun(const fs::path& parent, const char* kind, const std::string& file) {
  const pid_t maker = ::fork();
  if (maker == 0) {
    try {
      put(tour_folders::MakeStagingFolder(parent, kind) / file, "left behind");
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  return ::waitpid(maker, &status, 0) == maker && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A publish killed on the way leaves its staging folders; the next publish into the folder
// removes them at once, of every kind. A folder whose maker lives stays even when nobody holds
// it (as on a file system that takes no locks): here the maker became another program, which
// lets go of the hold but keeps the process.
TEST(TourReplacement, TheNextPublishRemovesAKilledPublishsFoldersAtOnce) {
  app_test::TempFolder temp;
  const fs::path root = temp.path();
  const pid_t killed = ::fork();
  if (killed == 0) {
    for (const char* kind : {"tour", "Flash", "Html5"})
      put(tour_folders::MakeStagingFolder(root, kind) / "part.jpg", "partial");
    ::raise(SIGKILL);
  }
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  ASSERT_EQ(namedLike(root, ".").size(), 3u);
  fs::create_directories(root / "sub");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t lives = ::fork();
  if (lives == 0) {
    ::close(ready[0]);
    try {
      put(tour_folders::MakeStagingFolder(root / "sub", "Html5") / "part.jpg", "partial");
    } catch (...) {
      _exit(2);
    }
    ::close(ready[1]);
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(ready[1]);
  char byte;
  EXPECT_EQ(::read(ready[0], &byte, 1), 0);  // the folder is made
  ::close(ready[0]);

  tour_folders::RemoveStaleStagingFolders(root);
  tour_folders::RemoveStaleStagingFolders(root / "sub");
  EXPECT_TRUE(namedLike(root, ".").empty());
  EXPECT_EQ(namedLike(root / "sub", ".").size(), 1u) << "its maker lives";
  ::kill(lives, SIGKILL);
  ASSERT_EQ(::waitpid(lives, nullptr, 0), lives);
  tour_folders::RemoveStaleStagingFolders(root / "sub");
  EXPECT_TRUE(namedLike(root / "sub", ".").empty());
}

// Folders of the user's that are named as the program names its own are never removed, however
// old; the program's own are, once their maker has ended.
TEST(TourReplacement, OnlyTheProgramsOwnFoldersAreRemoved) {
  app_test::TempFolder temp;
  const fs::path root = temp.path();
  const std::vector<std::string> users = {".tour.backup", ".Html5.notes1", ".Flash.abcdef",
                                          ".replaced.qwerty"};
  for (const std::string& name : users) put(root / name / "mine.txt", "the user's " + name);
  // One that even holds a journal of moves of its own.
  put(root / ".replaced.qwerty" / ".velmora-moves", R"({"staged":[],"folders":[],"moves":[]})");
  // Left by a publish that ended on the way: made by a process that is gone.
  ASSERT_TRUE(leftByAnEndedRun(root, "Html5", "face.jpg"));
  const std::vector<fs::path> left = namedLike(root, ".Html5.");
  ASSERT_EQ(left.size(), 2u);
  const fs::path ours = left[0].filename() == ".Html5.notes1" ? left[1] : left[0];
  // Another publish's, still being written, however old it looks.
  const fs::path live = tour_folders::MakeStagingFolder(root, "Flash");
  put(live / "Pano.html", "being written");
  const auto hoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const auto& entry : fs::directory_iterator(root)) fs::last_write_time(entry.path(), hoursAgo);

  for (const char* kind : {"tour", "Html5", "Flash"}) tour_folders::RemoveStaleStagingFolders(root, kind);
  tour_folders::UndoInterruptedReplacements(root);
  for (const std::string& name : users) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(tour_folders::FolderProblem(root / name).empty());
    EXPECT_FALSE(tour_folders::IsOwnFolder(root / name));
    EXPECT_EQ(ReadWholeFile(root / name / "mine.txt"), "the user's " + name);
  }
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_EQ(ReadWholeFile(live / "Pano.html"), "being written");
  tour_folders::RemoveOwnFolder(live);
  EXPECT_FALSE(fs::exists(live));
}


// --- Journals read back from disk -------------------------------------------------------------

// Everything below dir, folders and links included, with the bytes of the files.
std::map<std::string, std::string> everythingIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) out[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory()) out[name] = "folder";
    else out[name] = ReadWholeFile(entry.path());
  }
  return out;
}

std::string idOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return "[" + std::to_string(st.st_dev) + "," + std::to_string(st.st_ino) + "]";
}

// A folder of earlier files as a replacement of the program's leaves it, with one earlier file
// kept in it.
fs::path asideFolder(const fs::path& root) {
  const fs::path aside = root / ".replaced.abc123";
  put(aside / ".velmora-made", "");
  put(aside / "index.html", "earlier kept index.html");
  return aside;
}

// What the next publish's undo did, run in a child so that a hang shows as one.
struct UndoOutcome {
  std::string how;  // "returned", "threw" or "hung"
  std::vector<std::string> said;
};

UndoOutcome undoInChild(const fs::path& root) {
  int out[2];
  if (::pipe(out) != 0) return {"no pipe", {}};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::alarm(30);
    std::string text;
    try {
      text = "returned";
      for (const std::string& notice : tour_folders::UndoInterruptedReplacements(root))
        text += '\n' + notice;
    } catch (const std::exception& e) {
      text = std::string("threw\n") + e.what();
    }
    if (::write(out[1], text.data(), text.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(out[1]);
  std::string text;
  char piece[4096];
  for (ssize_t n; (n = ::read(out[0], piece, sizeof piece)) > 0;) text.append(piece, std::size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return {"hung", {}};
  UndoOutcome outcome;
  std::size_t at = text.find('\n');
  outcome.how = text.substr(0, at);
  while (at != std::string::npos) {
    const std::size_t next = text.find('\n', at + 1);
    outcome.said.push_back(text.substr(at + 1, next == std::string::npos ? next : next - at - 1));
    at = next;
  }
  return outcome;
}

struct stat statOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// Puts a file of the user's at path that takes the inode number given, as a file system such as
// ext4 hands a freed number to the next new file: false when the number never came back. The
// files that got other numbers go into spare, a folder that exists already.
bool putOnInode(const fs::path& path, ino_t wanted, const std::string& text, const fs::path& spare) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    put(path, text);
    if (statOf(path).st_ino == wanted) return true;
    // Keeps the number it got, so that the next file gets another.
    fs::rename(path, spare / std::to_string(attempt));
  }
  return false;
}

// A publish killed after its moves leaves files where there were none. When the user puts files
// of their own at those names, even on the freed inode numbers, with the same bytes and times
// (from a backup), the next publish keeps them and says so.
TEST(TourJournal, FilesTheUserPutWhereTheKilledPublishMovedInAreKept) {
  app_test::TempFolder temp;
  const fs::path root = temp.path() / "Pano";
  const std::vector<tour_folders::StagedPart> parts = prepare(root);
  // Before the journal's removal: every file has moved in.
  ASSERT_TRUE(replaceKilledAt(parts, root, 1 + 1 + 7 + 9));
  const fs::path spare = temp.path() / "spare";
  fs::create_directories(spare);  // made first: a new folder takes a freed number too
  std::vector<std::string> users;
  for (const std::string& f : kNew) {
    if (std::find(kEarlier.begin(), kEarlier.end(), f) != kEarlier.end()) continue;
    SCOPED_TRACE(f);
    const struct stat moved = statOf(root / f);
    const std::string bytes = ReadWholeFile(root / f);
    fs::remove(root / f);
    if (!putOnInode(root / f, moved.st_ino, bytes, spare))
      GTEST_SKIP() << "the file system under " << temp.path()
                   << " does not hand a freed inode number to the next file";
    const struct timespec times[2] = {moved.st_atim, moved.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / f).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const struct stat mine = statOf(root / f);
    ASSERT_EQ(mine.st_size, moved.st_size);
    ASSERT_EQ(mine.st_mtim.tv_nsec, moved.st_mtim.tv_nsec);
    users.push_back(f);
  }
  ASSERT_EQ(users.size(), 2u);
  const std::map<std::string, std::string> before = filesIn(root);
  const UndoOutcome outcome = undoInChild(root);
  ASSERT_EQ(outcome.how, "returned");
  for (const std::string& f : users) EXPECT_EQ(ReadWholeFile(root / f), "new " + f) << f;
  ASSERT_EQ(outcome.said.size(), 1u);
  EXPECT_NE(outcome.said[0].find("is kept"), std::string::npos) << outcome.said[0];
  // Nothing was taken away or put back.
  std::map<std::string, std::string> after = filesIn(root);
  for (auto f = after.begin(); f != after.end();)
    f = f->first.rfind(".earlier.", 0) == 0 ? after.erase(f) : std::next(f);
  for (const auto& [file, text] : before) {
    if (file.rfind(".replaced.", 0) != 0) {
      EXPECT_EQ(after[file], text) << file;
    }
  }

  // The same kill with the files left as they were: they are the program's and go.
  const std::vector<tour_folders::StagedPart> again = prepare(root);
  ASSERT_TRUE(replaceKilledAt(again, root, 1 + 1 + 7 + 9));
  EXPECT_TRUE(tour_folders::UndoInterruptedReplacements(root).empty());
  EXPECT_EQ(tourIn(root), tourOf(kEarlier, "earlier "));
}

// A tour folder that is a link: no staging folder is made beyond it, and a stale one found
// beyond it stays.
TEST(TourReplacement, NoStagingFolderIsMadeOrRemovedThroughALink) {
  app_test::TempFolder temp;
  const fs::path outside = temp.path() / "outside";
  const fs::path link = temp.path() / "Pano";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, link);
  // A staging folder of a publish that ended on the way, in the folder beyond the link.
  ASSERT_TRUE(leftByAnEndedRun(outside, "Flash", "Pano.html"));
  for (const auto& entry : fs::directory_iterator(outside))
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(2));
  const auto there = everythingIn(outside);

  for (const char* kind : {"tour", "Flash", "Html5"}) {
    SCOPED_TRACE(kind);
    tour_folders::RemoveStaleStagingFolders(link, kind);
    try {
      tour_folders::MakeStagingFolder(link, kind);
      ADD_FAILURE() << "a staging folder was made through the link";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(link.string() + "\" is a link"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(everythingIn(outside), there);
}

// Two publishes into one empty folder: the one that comes second to the folder's lock finds the
// other's tour there, and refuses to replace it unasked.
TEST(TourLock, ATourThatAppearedMeanwhileIsNotReplaced) {
  app_test::TempFolder temp;
  const fs::path root = temp.path() / "Pano";
  fs::create_directories(root);
  const tour_folders::TourState empty = tour_folders::TourStateOf(root);
  const auto stage = [&](const std::string& tag) {
    std::vector<tour_folders::StagedPart> parts;
    for (const char* kind : {"tour", "Flash"}) {
      const bool own = std::string(kind) == "tour";
      const fs::path staged = tour_folders::MakeStagingFolder(root, kind);
      put(staged / (own ? "index.html" : "Pano.html"), tag);
      parts.push_back({staged, own ? root : root / kind});
    }
    return parts;
  };
  const auto first = stage("first");
  const auto second = stage("second");
  tour_folders::MoveIntoPlace(first, root, nullptr, empty);
  const auto firstTour = tourIn(root);
  std::string why;
  try {
    tour_folders::MoveIntoPlace(second, root, nullptr, empty);
  } catch (const std::exception& e) {
    why = e.what();
  }
  EXPECT_NE(why.find("another publish put a tour into \"" + root.string() + "\""),
            std::string::npos) << why;
  EXPECT_EQ(tourIn(root), firstTour);
  EXPECT_EQ(ReadWholeFile(root / "index.html"), "first");
  // Asked again, with what is there now, the user's yes replaces it.
  tour_folders::MoveIntoPlace(second, root, nullptr, tour_folders::TourStateOf(root));
  EXPECT_EQ(ReadWholeFile(root / "Flash" / "Pano.html"), "second");
  for (const auto& parts : {first, second})
    for (const tour_folders::StagedPart& part : parts) tour_folders::RemoveOwnFolder(part.staged);
}

// A run killed outright leaves its staging folders in the tour folders it was publishing into.
// The next start removes those it noted, wherever they are; a live run's, a folder of the
// user's named in a note, and the user's look-alikes stay.
TEST(TourReplacement, TheNextStartRemovesTheStagingFoldersOfKilledRuns) {
  app_test::TempFolder temp;
  const fs::path records = temp.path() / "data" / "staging";
  const std::vector<fs::path> tours = {temp.path() / "a" / "Pano", temp.path() / "b" / "Other"};
  for (const fs::path& t : tours) fs::create_directories(t);
  tour_folders::RemoveStagingFoldersOfEndedRuns(records);
  const pid_t killed = ::fork();
  if (killed == 0) {
    for (const fs::path& t : tours)
      for (const char* kind : {"tour", "Flash", "Html5"})
        put(tour_folders::MakeStagingFolder(t, kind) / "part.jpg", "partial");
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  const fs::path live = tour_folders::MakeStagingFolder(tours[0], "Flash");
  put(live / "Pano.html", "being written");
  // The user's, even named in a note.
  const fs::path users = tours[1] / ".Html5.mine01";
  put(users / "mine.txt", "the user's");
  put(records / "planted", users.string());
  EXPECT_EQ(namedLike(tours[0], ".").size(), 4u);

  EXPECT_EQ(tour_folders::RemoveStagingFoldersOfEndedRuns(records), 6);
  EXPECT_EQ(namedLike(tours[0], "."), std::vector<fs::path>{live});
  EXPECT_EQ(namedLike(tours[1], "."), std::vector<fs::path>{users});
  EXPECT_EQ(ReadWholeFile(users / "mine.txt"), "the user's");
  EXPECT_EQ(ReadWholeFile(live / "Pano.html"), "being written");
  tour_folders::RemoveOwnFolder(live);
  EXPECT_TRUE(fs::is_empty(records)) << "a note goes with its folder";
}


struct ForgedJournal {
  const char* name;
  // Writes the journal (and whatever goes with it) into the folder of earlier files, given
  // the tour folder and a folder outside it.
  std::function<void(const fs::path& aside, const fs::path& root, const fs::path& outside)> plant;
  bool needsRoot = false;
};

// A journal in the tour folder can be written by others. One that does not fit what the
// folder holds is set aside undone, with a notice that names the folder where the earlier
// files it kept wait; nothing outside the tour folder and nothing of the tour is touched, and
// the next publish goes on.
TEST(TourJournal, AJournalThatDoesNotFitTheFolderIsSetAsideAndNothingElseIsTouched) {
  const auto journalOf = [](const fs::path& root, const std::string& staged,
                            const std::string& folders, const std::string& moves) {
    return R"({"root":)" + idOf(root) + R"(,"staged":[)" + staged + R"(],"folders":[)" +
           folders + R"(],"moves":[)" + moves + "]}";
  };
  const ForgedJournal cases[] = {
      {"paths through a link inside the tour folder",
       [&](const fs::path& aside, const fs::path& root, const fs::path& outside) {
         fs::create_directory_symlink(outside, root / "lnk");
         put(aside / "lnk" / "over.txt", "planted over an outside file");
         put(aside / "lnk" / "created.txt", "planted as a new outside file");
         const std::string moves =
             R"({"from":".tour.abc123/a","to":"lnk/victim.txt","earlier":false,"id":)" +
             idOf(outside / "victim.txt") + "}," +
             R"({"from":".tour.abc123/b","to":"lnk/over.txt","earlier":true,"id":)" +
             idOf(outside / "over.txt") + R"(,"was":)" + idOf(outside / "over.txt") + "}," +
             R"({"from":".tour.abc123/c","to":"lnk/created.txt","earlier":true,"id":[1,1],"was":[1,2]})";
         put(aside / ".velmora-moves", journalOf(root, R"(".tour.abc123")", R"("lnk/empty")", moves));
       }},
      {"staging folders named through a link inside the tour folder",
       [&](const fs::path& aside, const fs::path& root, const fs::path& outside) {
         fs::create_directory_symlink(outside, root / "lnk");
         put(aside / ".velmora-moves", journalOf(root, R"("lnk/marked1","lnk/marked2")", "", ""));
       }},
      {"the user's own file named as moved in",
       [&](const fs::path& aside, const fs::path& root, const fs::path&) {
         const std::string moves =
             R"({"from":".tour.abc123/notes.txt","to":"notes.txt","earlier":false,"id":[1,999999999]})";
         put(aside / ".velmora-moves", journalOf(root, R"(".tour.abc123")", "", moves));
       }},
      {"Html5 named as a staging folder, with a mark planted in it",
       [&](const fs::path& aside, const fs::path& root, const fs::path&) {
         put(root / "Html5" / ".velmora-made", "");
         put(aside / ".velmora-moves", journalOf(root, R"("Html5")", R"("Html5")", ""));
       }},
      {"another folder's journal, naming this tour's files",
       [&](const fs::path& aside, const fs::path&, const fs::path& outside) {
         // A real replacement into a copy of this tour elsewhere, cut short half-way.
         const fs::path other = outside.parent_path() / "Other";
         const std::vector<tour_folders::StagedPart> parts = prepare(other);
         EXPECT_TRUE(replaceKilledAt(parts, other, 12));
         const std::vector<fs::path> found = namedLike(other, ".replaced.");
         ASSERT_EQ(found.size(), 1u);
         for (const auto& entry : fs::directory_iterator(found[0]))
           if (entry.path().filename() != "index.html" && entry.path().filename() != ".velmora-made")
             fs::copy(entry.path(), aside / entry.path().filename(), fs::copy_options::recursive);
       }},
      {"a named pipe",
       [](const fs::path& aside, const fs::path&, const fs::path&) {
         ASSERT_EQ(::mkfifo((aside / ".velmora-moves").c_str(), 0600), 0);
       }},
      {"garbage",
       [](const fs::path& aside, const fs::path&, const fs::path&) {
         put(aside / ".velmora-moves", "{\"staged\": [\"this is not");
       }},
      {"a link to a journal elsewhere",
       [&](const fs::path& aside, const fs::path& root, const fs::path& outside) {
         put(outside / "journal", journalOf(root, "", "", ""));
         fs::create_symlink(outside / "journal", aside / ".velmora-moves");
       }},
      {"a journal of another user",
       [&](const fs::path& aside, const fs::path& root, const fs::path&) {
         put(aside / ".velmora-moves", journalOf(root, "", "", ""));
         ASSERT_EQ(::lchown((aside / ".velmora-moves").c_str(), 65534, 65534), 0);
       },
       true},
  };
  const auto check = [](const ForgedJournal& c) {
    app_test::TempFolder temp;
    const fs::path root = temp.path() / "Pano";
    const fs::path outside = temp.path() / "outside";
    for (const auto& [file, text] : tourOf(kEarlier, "current ")) put(root / file, text);
    put(outside / "victim.txt", "outside, to stay");
    put(outside / "over.txt", "outside, to stay as it is");
    fs::create_directories(outside / "empty");
    put(outside / "marked1" / ".velmora-made", "");
    put(outside / "marked2" / ".velmora-made", "");
    put(outside / "marked2" / "photo.jpg", "outside, in a marked folder");
    const fs::path aside = asideFolder(root);
    c.plant(aside, root, outside);
    const auto outsideBefore = everythingIn(outside);
    const auto tourBefore = tourIn(root);

    const UndoOutcome outcome = undoInChild(root);
    EXPECT_EQ(everythingIn(outside), outsideBefore) << "something outside was touched";
    EXPECT_EQ(tourIn(root), tourBefore) << "the tour was touched";
    EXPECT_EQ(outcome.how, "returned") << (outcome.said.empty() ? "" : outcome.said[0]);
    const std::vector<fs::path> kept = namedLike(root, ".earlier.");
    ASSERT_EQ(kept.size(), 1u) << "the folder of earlier files is set aside";
    ASSERT_EQ(outcome.said.size(), 1u);
    EXPECT_NE(outcome.said[0].find("\"" + kept[0].string() + "\""), std::string::npos)
        << outcome.said[0];
    EXPECT_EQ(ReadWholeFile(kept[0] / "index.html"), "earlier kept index.html");
    EXPECT_FALSE(tour_folders::IsOwnFolder(kept[0])) << "never removed as the program's";
    EXPECT_TRUE(namedLike(root, ".replaced.").empty());
    const UndoOutcome next = undoInChild(root);
    EXPECT_EQ(next.how, "returned") << "a later publish goes on";
    EXPECT_TRUE(next.said.empty());
  };
  for (const ForgedJournal& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0)
      std::cout << "not tried, it needs root to give a file away: " << c.name << "\n";
    else
      check(c);
  }
}

// The undo itself killed at any of its changes, for a replacement killed at any of its own: the
// next undo finishes it, and the earlier tour is there whole.
TEST(TourReplacement, AnUndoKilledAtAnyChangeIsFinishedByTheNext) {
  app_test::TempFolder temp;
  const fs::path root = temp.path() / "Pano";
  int killed = 0;
  for (int r = 1; replaceKilledAt(prepare(root), root, r); ++r) {
    tour_folders::UndoInterruptedReplacements(root);
    for (int k = 0; k < 200; ++k) {
      SCOPED_TRACE("the replacement killed before its change " + std::to_string(r) +
                   ", the undo before its change " + std::to_string(k));
      ASSERT_TRUE(replaceKilledAt(prepare(root), root, r));
      const bool undoKilled = killedAt(k, [&] { tour_folders::UndoInterruptedReplacements(root); });
      EXPECT_TRUE(tour_folders::UndoInterruptedReplacements(root).empty());
      EXPECT_TRUE(namedLike(root, ".replaced.").empty());
      EXPECT_EQ(tourIn(root), tourOf(kEarlier, "earlier "));
      if (testing::Test::HasFailure()) return;
      if (!undoKilled) break;
      ++killed;
    }
  }
  std::cout << killed << " kills of an undo\n";
  EXPECT_GE(killed, 19) << "every undo has changes to be killed at";
}

// --- Two publishes into one folder ----------------------------------------------------------

// A tour of many files, all at the same places, told apart by the tag in every file.
std::vector<std::string> manyFiles(int n) {
  std::vector<std::string> files = kEarlier;
  char name[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "Html5/VTscene/Pano/tiles/%03d/t%05d.jpg", i / 1000, i);
    files.push_back(name);
  }
  return files;
}

std::vector<tour_folders::StagedPart> stageTour(const fs::path& root,
                                                const std::vector<std::string>& files,
                                                const std::string& tag) {
  std::vector<tour_folders::StagedPart> parts;
  for (const char* kind : {"tour", "Flash", "Html5"}) {
    const bool own = std::string(kind) == "tour";
    const fs::path staged = tour_folders::MakeStagingFolder(root, kind);
    for (const std::string& f : files) {
      const bool ofKind =
          own ? f.find('/') == std::string::npos : f.rfind(std::string(kind) + "/", 0) == 0;
      if (ofKind) put(staged / (own ? f : f.substr(f.find('/') + 1)), tag + f);
    }
    parts.push_back({staged, own ? root : root / kind});
  }
  return parts;
}

// How many files of the tour carry each tag.
std::map<std::string, int> tagsIn(const fs::path& root) {
  std::map<std::string, int> tags;
  for (const auto& [file, text] : tourIn(root))
    if (text.rfind("the user's ", 0) != 0) ++tags[text.substr(0, text.find(' '))];
  return tags;
}

pid_t g_other = -1;
int g_signalOther = 0;
void signalOtherOnce(int tries) {
  if (tries == 0) ::kill(g_other, g_signalOther);
}
void stopSelfAt(int step) {
  if (step == g_stopAt) ::raise(SIGSTOP);
}

// A replacement in a child, which stops itself before its change stopAt (none for -1).
pid_t replaceInChild(const std::vector<tour_folders::StagedPart>& parts, const fs::path& root,
                     int stopAt, pid_t other = -1, int signalOther = 0) {
  const pid_t child = ::fork();
  if (child == 0) {
    g_stopAt = stopAt;
    tour_folders::SetMoveStepHook(&stopSelfAt);
    g_other = other;
    g_signalOther = signalOther;
    if (other > 0) tour_folders::SetBusyHook(&signalOtherOnce);
    try {
      tour_folders::MoveIntoPlace(parts, root);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  return child;
}

// 0 for a child that ended well, otherwise why not; waits through stops when asked to.
std::string waitFor(pid_t child, bool orStopped = false) {
  int status = 0;
  if (::waitpid(child, &status, orStopped ? WUNTRACED : 0) != child) return "lost";
  if (WIFSTOPPED(status)) return "stopped";
  if (WIFSIGNALED(status)) return "killed";
  return WEXITSTATUS(status) == 0 ? "done" : "failed";
}

struct Meeting {
  const char* name;
  int secondStopsAt;      // the second replacement stops itself there too (-1: no)
  int signalToTheFirst;   // what the second sends the first when it finds the folder held
};

// Two publishes meet in one folder of many files: the first is stopped in the middle of its
// moves when the second comes. The second waits for the folder, whatever becomes of the
// first; the tour that ends there is the second's, whole, and no later undo changes it.
TEST(TourLock, TwoPublishesIntoOneFolderNeverMix) {
  const int n = 2000;
  const std::vector<std::string> files = manyFiles(n);
  const int total = int(files.size());
  const Meeting meetings[] = {
      {"two at once, each stopped in the middle", total + total / 2, SIGCONT},
      {"the first stopped in the middle, then resumed", -1, SIGCONT},
      {"the first stopped in the middle, then killed", -1, SIGKILL},
  };
  for (const Meeting& m : meetings) {
    SCOPED_TRACE(m.name);
    app_test::TempFolder temp;
    const fs::path root = temp.path() / "Pano";
    for (const std::string& f : files) put(root / f, "earlier " + f);
    const auto firstParts = stageTour(root, files, "first ");
    const auto secondParts = stageTour(root, files, "second ");
    // Stopped once half of its files have moved: the journal, then a keep and a move each.
    const pid_t first = replaceInChild(firstParts, root, 1 + total);
    ASSERT_EQ(waitFor(first, true), "stopped");
    const pid_t second = replaceInChild(secondParts, root, m.secondStopsAt, first, m.signalToTheFirst);
    std::string secondEnd = waitFor(second, true);
    // Where the second did not wait, the first has not gone on yet: now it does.
    if (m.signalToTheFirst == SIGKILL) ::kill(first, SIGKILL);
    ::kill(first, SIGCONT);
    const std::string firstEnd = waitFor(first);
    if (secondEnd == "stopped") {
      ::kill(second, SIGCONT);
      secondEnd = waitFor(second);
    }
    EXPECT_EQ(secondEnd, "done");
    EXPECT_EQ(firstEnd, m.signalToTheFirst == SIGKILL ? "killed" : "done");
    // The next publish undoes what was cut short.
    EXPECT_TRUE(tour_folders::UndoInterruptedReplacements(root).empty());
    const std::map<std::string, int> expected = {{"second", total}};
    EXPECT_EQ(tagsIn(root), expected);
    EXPECT_TRUE(namedLike(root, ".replaced.").empty());
    for (const auto& parts : {firstParts, secondParts})
      for (const tour_folders::StagedPart& part : parts) tour_folders::RemoveOwnFolder(part.staged);
  }
}

// A publish that cannot get the folder within its wait is refused with a message naming it, and
// changes nothing; the folder's owner then goes on as if nothing had happened.
TEST(TourLock, APublishThatCannotGetTheFolderIsRefusedAndChangesNothing) {
  app_test::TempFolder temp;
  const fs::path root = temp.path() / "Pano";
  const std::vector<tour_folders::StagedPart> firstParts = prepare(root);
  const pid_t first = replaceInChild(firstParts, root, 8);
  ASSERT_EQ(waitFor(first, true), "stopped");
  const auto during = filesIn(root);
  std::vector<tour_folders::StagedPart> secondParts;
  for (const char* kind : {"tour", "Flash", "Html5"}) {
    const fs::path staged = tour_folders::MakeStagingFolder(root, kind);
    put(staged / "second.txt", "second");
    secondParts.push_back({staged, std::string(kind) == "tour" ? root : root / kind});
  }
  const auto withSecond = filesIn(root);
  tour_folders::SetLockWaitLimit(std::chrono::milliseconds(300));
  std::string why;
  try {
    tour_folders::MoveIntoPlace(secondParts, root);
  } catch (const std::exception& e) {
    why = e.what();
  }
  tour_folders::SetLockWaitLimit(std::chrono::minutes(10));
  EXPECT_NE(why.find("another publish into \"" + root.string() + "\""), std::string::npos) << why;
  EXPECT_EQ(filesIn(root), withSecond);
  try {
    tour_folders::UndoInterruptedReplacements(root, [](const std::string&) { return false; });
    ADD_FAILURE() << "the undo ran while its owner lives";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("another publish"), std::string::npos) << e.what();
  }
  EXPECT_EQ(filesIn(root), withSecond);
  for (const tour_folders::StagedPart& part : secondParts) tour_folders::RemoveOwnFolder(part.staged);
  EXPECT_EQ(filesIn(root), during);
  ::kill(first, SIGCONT);
  EXPECT_EQ(waitFor(first), "done");
  for (const tour_folders::StagedPart& part : firstParts) tour_folders::RemoveOwnFolder(part.staged);
  EXPECT_EQ(filesIn(root), tourOf(kNew, "new "));
}

}  // namespace
