/*
 * These tests save generated pictures over existing files through SaveImageReplacing, then look at
 * the target, the error text and the folder listing. The target is first written with known text,
 * so that a failed or refused save can be shown to have left it alone. The full-disk test needs a
 * small disk and is skipped without one; the others work in a temporary folder. The wxWidgets
 * set-up call comes before an image is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <wx/image.h>

#include "shell/SafeFileWrite.h"
#include "publish/ImageSave.h"
#include "tests/shell/small_disk.h"
#include "tests/publish/conversion_test_support.h"

namespace fs = std::filesystem;

namespace {

// Noise, which no image format compresses below the space that is left.
wxImage noise(int width, int height) {
  wxImage image(width, height);
  // The fixed seed gives the same bytes in each run. At 1200 by 600 they come to 2,160,000,
  // against the 153,600 that the full-disk test leaves free.
  std::mt19937 draw(7);
  unsigned char* p = image.GetData();
  for (long i = 0; i < 3L * width * height; ++i) p[i] = static_cast<unsigned char>(draw());
  return image;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before they are compared with a
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageSave, EachFormatOnAFullDiskKeepsTheOldFileAndNamesFileAndReason) {
  publish_test::EnsureWxWithImages();
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  const wxImage image = noise(1200, 600);
  for (const char* ext : {".jpg", ".png", ".tif", ".bmp"}) {
    SCOPED_TRACE(ext);
    const fs::path target = disk.root() / (std::string("pano") + ext);
    WriteFileReplacing(target, "the user's panorama", FileMode::Plain);
    // The old file goes in before the disk is filled; the other way round its own write might find
    // no room.
    disk.FillLeaving(150 * 1024);
    std::string error;
    EXPECT_FALSE(SaveImageReplacing(image, target, &error));
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(target), "the user's panorama");
    EXPECT_EQ(namesIn(disk.root()), (std::vector<std::string>{"filler", target.filename().string()}))
        << "no temporary left";
    fs::remove(target);
  }
}

TEST(ImageSave, EachFormatWritesAWholeFileThatLoadsBack) {
  publish_test::EnsureWxWithImages();
  app_test::TempFolder dir;
  const wxImage image = noise(300, 150);
  // The .JPEG case shows that the longer ending in capitals is taken as well.
  for (const char* ext : {".jpg", ".JPEG", ".png", ".tif", ".bmp"}) {
    SCOPED_TRACE(ext);
    const fs::path target = dir.path() / (std::string("pano") + ext);
    WriteFileReplacing(target, "old", FileMode::Plain);
    std::string error;
    ASSERT_TRUE(SaveImageReplacing(image, target, &error)) << error;
    wxImage back;
    ASSERT_TRUE(back.LoadFile(wxString::FromUTF8(target.string()), wxBITMAP_TYPE_ANY));
    EXPECT_EQ(back.GetSize(), image.GetSize());
  }
  std::string error;
  EXPECT_FALSE(SaveImageReplacing(image, dir.path() / "pano.xyz", &error));
  EXPECT_NE(error.find("pano.xyz"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir.path() / "pano.xyz"));
}

// The question asked just before the file replaces the target (is the job still wanted?): no
// leaves the target byte for byte and no temporary; it is asked once the file is whole.
TEST(ImageSave, AReplacementRefusedAtTheLastMomentKeepsTheTarget) {
  publish_test::EnsureWxWithImages();
  app_test::TempFolder dir;
  const fs::path target = dir.path() / "pano.jpg";
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    WriteFileReplacing(target, "the user's panorama", FileMode::Plain);
    std::vector<std::string> seen;
    // A text is put in beforehand, so that the empty error expected after a refusal shows that the
    // call cleared it.
    std::string error = "untouched";
    const bool saved = SaveImageReplacing(noise(300, 150), target, &error, [&] {
      seen = namesIn(dir.path());
      return allowed;
    });
    EXPECT_EQ(saved, allowed);
    EXPECT_EQ(seen.size(), 2u) << "asked with the new file written beside the target";
    if (allowed) {
      EXPECT_EQ(wxImage(wxString::FromUTF8(target.string())).GetSize(), wxSize(300, 150));
    } else {
      EXPECT_TRUE(error.empty()) << "a refusal is no failure: " << error;
      EXPECT_EQ(ReadWholeFile(target), "the user's panorama");
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"pano.jpg"});
  }
}

}  // namespace
