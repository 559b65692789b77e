// Start-up pieces of the application object: one instance per user, the log, the folder helpers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "app/AppPaths.h"
#include "app/main/AppSession.h"
#include "app/main/FilePathHelpers.h"
#include "tests/gui/harness/GuiHarness.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AppSessionTest, SecondStartIsRefusedAndTheFirstLogKeepsItsLines) {
  wxLog* previous = wxLog::SetActiveTarget(nullptr);
  {
    AppSession first;
    ASSERT_TRUE(first.Start());
    wxLogMessage("Init Time Zone");
    wxLog::FlushActive();

    AppSession second;
    bool started = true;
    wxTEST_DIALOG(started = second.Start(), wxExpectModal<wxMessageDialog>(wxOK));
    EXPECT_FALSE(started);
    const std::string log = ReadAll(AppPaths::LogFile());
    EXPECT_NE(std::string::npos, log.find("Init Time Zone")) << log;
    first.Close();
  }
  // Once the first has ended, the name is free again.
  AppSession third;
  EXPECT_TRUE(third.CheckSingleInstance());
  third.Close();
  wxLog::SetActiveTarget(previous);
}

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
  fs::create_directory_symlink(outside, tree / "sub" / "link-to-outside");
  fs::create_symlink(outside / "keep.txt", tree / "file-link");

  EXPECT_TRUE(removeDirectoryTree(tree.string()));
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
  EXPECT_TRUE(removeDirectoryTree((root / "hidden").string()));
  EXPECT_TRUE(fs::exists(root / "hidden" / ".secret"));
  EXPECT_TRUE(fs::exists(root / "hidden" / ".cache"));
  EXPECT_FALSE(fs::exists(root / "hidden" / "plain"));
  fs::remove_all(root);
}

}  // namespace
