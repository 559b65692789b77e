// Replacing a tour whole or not at all, even when the program is killed in the middle of the
// moves, and only ever removing folders of the program's own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// Replaces the tour in a child that is stopped dead before change k: true when the child got
// that far, false when the replacement finished first.
bool replaceKilledAt(const std::vector<tour_folders::StagedPart>& parts, const fs::path& root,
                     int k) {
  const pid_t child = ::fork();
  if (child == 0) {
    g_stopAt = k;
    tour_folders::SetMoveStepHook(&stopHere);
    try {
      tour_folders::MoveIntoPlace(parts, root);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "the replacement failed at step " << k;
  return WEXITSTATUS(status) == 3;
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

// Folders of the user's that are named as the program names its own are never removed, however
// old; the program's own are, once a minute old.
TEST(TourReplacement, OnlyTheProgramsOwnFoldersAreRemoved) {
  app_test::TempFolder temp;
  const fs::path root = temp.path();
  const std::vector<std::string> users = {".tour.backup", ".Html5.notes1", ".Flash.abcdef",
                                          ".replaced.qwerty"};
  for (const std::string& name : users) put(root / name / "mine.txt", "the user's " + name);
  // One that even holds a journal of moves of its own.
  put(root / ".replaced.qwerty" / ".velmora-moves", R"({"staged":[],"folders":[],"moves":[]})");
  const fs::path ours = tour_folders::MakeStagingFolder(root, "Html5");
  put(ours / "face.jpg", "left by a publish that ended on the way");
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
}

}  // namespace
