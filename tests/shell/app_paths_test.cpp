/*
 * Checks where the program puts its files: the writable folder follows environment variables, the
 * resources lie with the executable, and the temporary folder is made once per process. The
 * environment belongs to the whole process, so each test sets it through a scope object that puts
 * the old value back when its block ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "shell/AppPaths.h"
#include "tests/shell/app_shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied before the change, because the text getenv points at may not survive
  // setenv. A null value removes the variable, which is not the same as setting it to "".
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  // Tells a variable that was unset from one that was set but empty; m_old is "" in both cases.
  bool m_had = false;
};

TEST(AppPaths, TheWritableFolderFollowsVelmoraHomeThenTheDesktopStandard) {
  {
    ScopedEnv home("VELMORA_HOME", "/srv/velmora-test");
    EXPECT_EQ(AppPaths::DataDir(), fs::path("/srv/velmora-test"));
    EXPECT_EQ(AppPaths::ConfigFile(), fs::path("/srv/velmora-test/appconfig.xml"));
    EXPECT_EQ(AppPaths::LogFile(), fs::path("/srv/velmora-test/app.log"));
    EXPECT_EQ(AppPaths::StitchParamDir(), fs::path("/srv/velmora-test/stitchparam"));
  }
  {
    ScopedEnv home("VELMORA_HOME", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", "/data/user");
    // Here "velmora" is appended, while VELMORA_HOME above is taken as the folder itself.
    EXPECT_EQ(AppPaths::DataDir(), fs::path("/data/user/velmora"));
  }
  {
    ScopedEnv home("VELMORA_HOME", "");
    // An empty VELMORA_HOME counts as unset and a relative XDG_DATA_HOME is passed over, so the
    // choice falls through to HOME.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv user("HOME", "/home/someone");
    EXPECT_EQ(AppPaths::DataDir(), fs::path("/home/someone/.local/share/velmora"));
  }
}

TEST(AppPaths, ProgramAndResourceFoldersAreBesideTheExecutable) {
  fs::path program = AppPaths::ProgramDir();
  EXPECT_TRUE(fs::exists(program / "test_shell"));
  EXPECT_EQ(AppPaths::LensDatabaseFile().filename(), "lens.xml");
  EXPECT_EQ(AppPaths::LensDatabaseFile().parent_path(), AppPaths::ResourcesDir());
}

TEST(AppPaths, TheTempFolderIsPrivateToTheRun) {
  // Inside the build tree and not removed here: the run's folder in it lives until the
  // process ends, and removes itself then.
  fs::path base = fs::current_path() / "app_paths_test_home";
  ScopedEnv home("VELMORA_HOME", base.c_str());
  fs::path temp = AppPaths::TempDir();
  ASSERT_TRUE(fs::is_directory(temp));
  struct stat st {};
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(AppPaths::TempDir(), temp);  // one folder for the whole run
}

TEST(AppPaths, DocumentsFolderExistsEvenWithoutTheToolkit) {
  EXPECT_FALSE(AppPaths::DocumentsDir().empty());
  app_test::EnsureWx();
  EXPECT_FALSE(AppPaths::DocumentsDir().empty());
}

}  // namespace

