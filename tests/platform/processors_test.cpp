/*
 * Checks that at least one processor is reported and that the run's temporary folder is private,
 * stays the same and is emptied without being removed.
 */
#include "platform/processors.h"
#include "platform/run_temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Processors, AtLeastOne) { EXPECT_GE(platform::processorCount(), 1); }

TEST(RunTempDir, PrivateAndCleared) {
  const auto& dir = platform::runTempDir();
  struct stat st {};
  ASSERT_EQ(0, ::stat(dir.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777u);
  // Equal addresses show one shared path object, not equal copies.
  EXPECT_EQ(&dir, &platform::runTempDir());
  std::filesystem::create_directory(dir / "sub");
  platform::clearRunTempDir();
  EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
  EXPECT_TRUE(std::filesystem::exists(dir));
}
