/*
 * Runs one table of paths through the three path functions, with slashes, backslashes and mixtures
 * of both as separators.
 */
#include "zeriv_utils/PathUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(PathUtils, SplitsWithEitherSeparator) {
  struct Case {
    const char* path;
    const char* extension;
    const char* stripped;
    const char* fileName;
  } cases[] = {
      {"pano0001.tif", "tif", "pano0001", "pano0001.tif"},
      {"/tmp/out/result.final.jpg", "jpg", "/tmp/out/result.final", "result.final.jpg"},
      {"a.b\\c", "", "a.b\\c", "c"},
      {"a.b/c", "", "a.b/c", "c"},
      {"x.", "", "x", "x."},
      {"d:/p\\q/r.tif", "tif", "d:/p\\q/r", "r.tif"},
      {"d:\\p/q\\r.tif", "tif", "d:\\p/q\\r", "r.tif"},
      {"noext", "", "noext", "noext"},
      {"folder/", "", "folder/", ""},
      {"", "", "", ""},
  };
  // A dot counts only after the last separator, so "a.b/c" has no extension. "x." has an empty
  // one, yet stripping still removes the dot.
  for (const Case& c : cases) {
    EXPECT_EQ(c.extension, ZerivBase::getPathExtension(c.path)) << c.path;
    EXPECT_EQ(c.stripped, ZerivBase::stripPathExtension(c.path)) << c.path;
    EXPECT_EQ(c.fileName, ZerivBase::getPathFileName(c.path)) << c.path;
  }
}

}  // namespace
