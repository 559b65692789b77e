// Start-up pieces of the application object: one instance per user, the log, the folder helpers.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "shell/AppPaths.h"
#include "app/AppSession.h"
#include "app/FilePathHelpers.h"
#include "tests/gui/harness/GuiHarness.h"

namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened gives an empty string, the same as an empty file, so
// a test that expects "" has to prove by other means that the file is there. A link is followed.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AppSessionTest, SecondStartIsRefusedAndTheFirstLogKeepsItsLines) {
  // The old target is handed back undeleted, so the test holds it and must put it back at the end,
  // or later tests would log without it.
  wxLog* previous = wxLog::SetActiveTarget(nullptr);
  {
    AppSession first;
    ASSERT_TRUE(first.Start());
    wxLogMessage("Init Time Zone");
    // The file is read below while the first session still has it open, so lines waiting in the
    // target have to be written out now.
    wxLog::FlushActive();

    AppSession second;
    // Starts as true so that the check below passes only if Start really ran and returned false.
    bool started = true;
    wxTEST_DIALOG(started = second.Start(), wxExpectModal<wxMessageDialog>(wxOK));
    EXPECT_FALSE(started);
    const std::string log = ReadAll(AppPaths::LogFile());
    // Read after the refused start, so it also shows that the second session neither emptied the
    // log nor moved it away.
    EXPECT_NE(std::string::npos, log.find("Init Time Zone")) << log;
    first.Close();
  }
  // Once the first has ended, the name is free again.
  AppSession third;
  EXPECT_TRUE(third.CheckSingleInstance());
  third.Close();
  wxLog::SetActiveTarget(previous);
}

// Records the text of the message box it answers with OK.
class RecordMessage : public wxExpectModalBase<wxMessageDialog> {
 public:
  // Keeps a reference, because the object is a temporary inside wxTEST_DIALOG while the text is
  // checked after it is gone. The string must outlive the dialog call.
  explicit RecordMessage(wxString& text) : m_text(text) {}

 protected:
  // Called in place of showing the box, and the returned id becomes the result of ShowModal. The
  // method is const, yet may assign here because the member is a reference.
  int OnInvoked(wxMessageDialog* dialog) const override {
    m_text = dialog->GetMessage();
    return wxID_OK;
  }

 private:
  wxString& m_text;
};

// Points the data folder elsewhere while it lives.
class DataFolderAt {
 public:
  // The member is initialised before the body runs, so it still gets the folder in force before
  // the change. Objects of this class must therefore end in reverse order of their making.
  explicit DataFolderAt(const fs::path& folder) : m_saved(AppPaths::DataDir()) {
    setenv("VELMORA_HOME", folder.c_str(), 1);
  }
  ~DataFolderAt() { setenv("VELMORA_HOME", m_saved.c_str(), 1); }

 private:
  fs::path m_saved;
};

// A second "open with" must not drop its photos without a word: when the running instance
// does not take them (here it listens nowhere), the box names them.
TEST(AppSessionTest, PhotosThatTheRunningInstanceDoesNotTakeAreNamed) {
  wxLog* previous = wxLog::SetActiveTarget(nullptr);
  AppSession first;
  ASSERT_TRUE(first.Start());
  AppSession second;
  wxString text;
  bool started = true;
  wxTEST_DIALOG(started = second.Start({"/shoot/a.jpg", "/shoot/b.jpg"}), RecordMessage(text));
  EXPECT_FALSE(started);
  EXPECT_FALSE(second.HandedOver());
  EXPECT_NE(wxNOT_FOUND, text.Find("already running")) << text;
  EXPECT_NE(wxNOT_FOUND, text.Find("did not take the photos")) << text;
  // Both paths in one search string pin the layout: one path a line, in the order given.
  EXPECT_NE(wxNOT_FOUND, text.Find("\n/shoot/a.jpg\n/shoot/b.jpg")) << text;
  first.Close();
  wxLog::SetActiveTarget(previous);
}

// Only a lock held by a live process is "already running"; a dangling link at the lock file
// or a read-only data folder once gave that message too, and the program could never start.
TEST(AppSessionTest, ALockThatCannotBeHadNamesTheFolderAndTheReason) {
  const fs::path root = gui_test::DataHome() / "lock-cases";
  // Leftovers of a run that stopped early would break the set-up: create_symlink throws on a name
  // that exists, and create_directories returns false when it makes nothing, which would skip the
  // folder case.
  fs::remove_all(root);
  // Built from the session's own name, so that what is planted sits exactly where the lock file
  // goes.
  const std::string lockName = AppSession::InstanceName().utf8_string() + ".lock";
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> plant;  // false: cannot be set up here
    // A part of the expected message. "Is a directory", "Not a directory" and "Read-only file
    // system" are the system's texts for EISDIR, ENOTDIR and EROFS, so the test counts on English
    // messages.
    const char* reason;
  } cases[] = {
      {"a dangling link at the lock file",
       [&](const fs::path& dir) {
         fs::create_directories(dir);
         fs::create_symlink(root / "nowhere", dir / lockName);
         return true;
       },
       "symbolic link"},
      {"a link to a file at the lock file",
       [&](const fs::path& dir) {
         fs::create_directories(dir);
         // The content is compared after the loop: a lock file opened through the link and emptied
         // would lose it.
         std::ofstream(root / "target") << "keep";
         fs::create_symlink(root / "target", dir / lockName);
         return true;
       },
       "symbolic link"},
      {"a folder at the lock file",
       [&](const fs::path& dir) { return fs::create_directories(dir / lockName); },
       "Is a directory"},
      {"a file where the data folder should be",
       [&](const fs::path& dir) {
         fs::create_directories(dir.parent_path());
         std::ofstream(dir) << "x";
         return true;
       },
       "Not a directory"},
      {"a read-only data folder",
       [&](const fs::path& dir) {
         fs::create_directories(dir);
         // A read-only mount refuses writes even to root, which permission bits do not. Mounting
         // itself needs privileges; without them this returns false and leaves the reason in errno
         // for the skip message.
         return mount("tmpfs", dir.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
       },
       "Read-only file system"},
  };
  wxLog* previous = wxLog::SetActiveTarget(nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, such as "1/data" for the first. It is not made here, because
    // one case needs a file in its place.
    const fs::path dir = root / std::to_string(++n) / "data";
    if (!c.plant(dir)) {
      std::fprintf(stderr, "skipped \"%s\": %s\n", c.name, std::strerror(errno));
      continue;
    }
    {
      // Declared before the session, so the session is destroyed first and the old folder comes
      // back after it. Both are gone before the unmount below.
      DataFolderAt at(dir);
      AppSession session;
      EXPECT_EQ(AppSession::Instance::LockFailed, session.LockInstance());
      EXPECT_NE(std::string::npos, session.Problem().find(wxString::FromUTF8(dir.string())))
          << session.Problem();
      EXPECT_NE(std::string::npos, session.Problem().find(c.reason)) << session.Problem();
      wxString shown;
      bool started = true;
      wxTEST_DIALOG(started = session.Start(), RecordMessage(shown));
      EXPECT_FALSE(started);
      EXPECT_EQ(session.Problem(), shown);
      EXPECT_EQ(wxString::npos, shown.find("already running"));
      EXPECT_FALSE(session.IsLogOpen());
    }
    // Fails without harm where nothing is mounted. After the read-only case it must come before
    // remove_all, which could not delete the mount point.
    umount(dir.c_str());  // the read-only case only
  }
  EXPECT_EQ("keep", ReadAll(root / "target"));
  wxLog::SetActiveTarget(previous);
  fs::remove_all(root);
}

// A link planted at "app.log" made the program empty and overwrite the link's target. The log
// of the run before, often one that died, was emptied too: it is kept once, as the user's only.
TEST(AppSessionTest, TheLogFileIsNeverOpenedThroughALinkAndTheEarlierOneIsKeptOnce) {
  const fs::path root = gui_test::DataHome() / "log-cases";
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path target = root / "precious.txt";
  struct Case {
    const char* name;
    std::function<void(const fs::path& log, const fs::path& previous)> plant;
    bool opens;
    // Null also covers a folder at that name, since the check below asks only that no regular file
    // is there.
    const char* kept;  // what "app.previous.log" then holds; null: nothing is there
    const char* left;  // what the new log starts with
  } cases[] = {
      {"a link to a file",
       [&](const fs::path& log, const fs::path&) {
         std::ofstream(target) << "precious";
         fs::create_symlink(target, log);
       },
       false, nullptr, ""},
      {"a dangling link",
       [&](const fs::path& log, const fs::path&) {
         fs::create_symlink(root / "created-through-link", log);
       },
       false, nullptr, ""},
      {"a pipe", [&](const fs::path& log, const fs::path&) { mkfifo(log.c_str(), 0600); }, false,
       nullptr, ""},
      {"an old log readable by all",
       [&](const fs::path& log, const fs::path&) {
         std::ofstream(log) << "old lines";
         // Set outright, so the umask does not matter. The kept copy must still end up as 0600,
         // which shows that the rights are narrowed and not carried over.
         fs::permissions(log, fs::perms(0644));
       },
       true, "old lines", ""},
      {"an old log and one kept before it",
       [&](const fs::path& log, const fs::path& previous) {
         std::ofstream(previous) << "older lines";
         std::ofstream(log) << "old lines";
       },
       true, "old lines", ""},
      {"a folder where the old log would be kept",
       [&](const fs::path& log, const fs::path& previous) {
         // A folder with something in it cannot be replaced by renaming a file onto it. The old
         // log then stays in place, and the session must open it with its lines intact.
         fs::create_directories(previous / "inside");
         std::ofstream(log) << "old lines";
       },
       true, nullptr, "old lines"},
      {"no log yet", [&](const fs::path&, const fs::path&) {}, true, nullptr, ""},
  };
  wxLog* previousTarget = wxLog::SetActiveTarget(nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root / std::to_string(++n);
    fs::create_directories(dir);
    // Must come before the two path calls below, which follow the data folder in force.
    DataFolderAt at(dir);
    const fs::path log = AppPaths::LogFile();
    const fs::path previous = AppPaths::PreviousLogFile();
    EXPECT_EQ(log.parent_path(), previous.parent_path());
    fs::create_directories(log.parent_path());
    c.plant(log, previous);
    AppSession session;
    // A plain write-only open of a pipe that nobody reads would wait here for ever, so the pipe
    // case tests for a hang as well as for the refusal.
    EXPECT_EQ(c.opens, session.OpenLog()) << session.Problem();
    if (c.opens) {
      struct stat st {};
      // lstat looks at the name itself and not at what a link points to, so a link to a regular
      // file would fail the next check. It also proves that the log exists before its content is
      // compared with "".
      ASSERT_EQ(0, lstat(log.c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(0600u, st.st_mode & 0777);
      EXPECT_EQ(c.left, ReadAll(log));
    } else {
      EXPECT_NE(std::string::npos, session.Problem().find(wxString::FromUTF8(log.string())))
          << session.Problem();
    }
    if (c.kept) {
      EXPECT_EQ(c.kept, ReadAll(previous));
      EXPECT_EQ(fs::perms(0600), fs::status(previous).permissions() & fs::perms::all);
    } else {
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(previous)));
    }
    session.Close();
  }
  EXPECT_EQ("precious", ReadAll(target));
  EXPECT_FALSE(fs::exists(root / "created-through-link"));
  wxLog::SetActiveTarget(previousTarget);
  fs::remove_all(root);
}

// The separator is an argument, so Windows paths can be tested on any system. It is added only
// when neither side brings one: "/tmp/a" with "b", "/tmp/a/" with "b" and "/tmp/a" with "/b" all
// give "/tmp/a/b".
TEST(FilePathHelpersTest, JoinPathAddsOneSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* sep;
    const char* joined;
  } cases[] = {
      {"C:\\a", "b", "\\", "C:\\a\\b"},   {"C:\\a\\", "b", "\\", "C:\\a\\b"},
      {"C:\\a", "\\b", "\\", "C:\\a\\b"}, {"/tmp/a", "b", "/", "/tmp/a/b"},
      {"/tmp/a/", "b", "/", "/tmp/a/b"},  {"/tmp/a", "/b", "/", "/tmp/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.joined, joinPath(c.folder, c.name, c.sep)) << c.folder;
}

TEST(FilePathHelpersTest, RemoveDirectoryTreeRemovesLinksNeverTheirTargets) {
  const fs::path root = gui_test::DataHome() / "tree-test";
  fs::remove_all(root);
  const fs::path outside = root / "outside";
  const fs::path tree = root / "tree";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  fs::create_directories(tree / "sub" / "deeper");
  std::ofstream(tree / "a.txt") << "a";
  std::ofstream(tree / "sub" / "deeper" / "b.txt") << "b";
  // Lies below the top level, so the walk itself has to tell a link to a folder from a real
  // folder.
  fs::create_directory_symlink(outside, tree / "sub" / "link-to-outside");
  fs::create_symlink(outside / "keep.txt", tree / "file-link");

  EXPECT_TRUE(removeDirectoryTree(tree.string()));
  // symlink_status does not follow links, so even a dangling link left at this name would count as
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ("keep", ReadAll(outside / "keep.txt"));

  // A link given as the folder is not entered.
  fs::create_directory_symlink(outside, root / "top-link");
  EXPECT_FALSE(removeDirectoryTree((root / "top-link").string()));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_FALSE(removeDirectoryTree((root / "missing").string()));

  // Hidden entries stay, and so does the folder that holds them.
  fs::create_directories(root / "hidden" / ".cache");
  std::ofstream(root / "hidden" / ".secret") << "s";
  std::ofstream(root / "hidden" / "plain") << "p";
  // True here does not mean that the folder is gone: "plain" is removed, while the two dot entries
  // keep their parent in place.
  EXPECT_TRUE(removeDirectoryTree((root / "hidden").string()));
  EXPECT_TRUE(fs::exists(root / "hidden" / ".secret"));
  EXPECT_TRUE(fs::exists(root / "hidden" / ".cache"));
  EXPECT_FALSE(fs::exists(root / "hidden" / "plain"));
  fs::remove_all(root);
}

}  // namespace
