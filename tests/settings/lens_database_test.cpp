/*
 * Checks crop-factor lookups by camera make and model. A fixture writes a small hand-made database
 * into a temporary folder before a test runs, and some tests overwrite that file before loading
 * it. A lookup goes through Load and then GetCropFactor, which tells a hit by its return value and
 * hands the factor out through a pointer. The last test leaves the fixture aside and loads the
 * database of the source tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/LensDatabase.h"
#include "shell/SafeFileWrite.h"
#include "tests/shell/app_shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// The order of entries matters: NIKON D90 stands with 1.5 before 9.9, so an answer of 9.9 would
// mean that a later duplicate won. The gap before "Tabbed" is a real tab; an editor that turns it
// into blanks would make the name trimmable and break the case that expects a miss.
const char* const kCameras = R"(<?xml version="1.0" encoding="UTF-8"?>
<lensdatabase>
    <cameras>
        <camera cropfactor="1.6">
            <exif make="  Canon " model=" Canon EOS 550D" />
        </camera>
        <camera cropfactor="1.5">
            <exif make="NIKON CORPORATION" model="NIKON D90" />
        </camera>
        <camera cropfactor="9.9">
            <exif make="NIKON CORPORATION" model="NIKON D90" />
        </camera>
        <camera cropfactor="2.0">
            <exif make="	Tabbed" model="X" />
        </camera>
        <camera cropfactor="5.6">
            <exif make="Solo" />
        </camera>
        <camera cropfactor="1.0">
            <exif make="Kodak" model="DC" />
            <exif make="Kodak" model="Second exif is not read" />
        </camera>
        <camera cropfactor="not a number">
            <exif make="Broken" model="Factor" />
        </camera>
        <camera>
            <exif make="No" model="Factor" />
        </camera>
        <camera cropfactor="7.0">
        </camera>
        <camera cropfactor="4.0">
            <exif make="After" model="Broken camera" />
        </camera>
    </cameras>
    <cameras>
        <camera cropfactor="3.0">
            <exif make="Second" model="List" />
        </camera>
    </cameras>
</lensdatabase>
)";

class LensDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::EnsureWx();
    file = tmp.path() / "lens.xml";
    WriteFileReplacing(file, kCameras);
  }
  app_test::TempFolder tmp;
  fs::path file;
};

TEST_F(LensDatabaseTest, LooksUpTrimmedCaseSensitiveNamesFirstOneWinning) {
  LensDatabase db;
  ASSERT_TRUE(db.Load(file));  // no "version" attribute: still fine
  struct Case {
    const char* name;
    std::string make, model;
    bool found;
    double crop;
  } cases[] = {
      {"blanks trimmed on the database side", "Canon", "Canon EOS 550D", true, 1.6},
      {"EXIF side is not trimmed", "Canon ", "Canon EOS 550D", false, 0},
      {"letter case counts", "canon", "Canon EOS 550D", false, 0},
      {"the first of two duplicates", "NIKON CORPORATION", "NIKON D90", true, 1.5},
      {"only blanks are trimmed", "Tabbed", "X", false, 0},
      {"an empty EXIF model", "Solo", "", false, 0},
      {"the first exif of a camera", "Kodak", "DC", true, 1.0},
      {"a later exif is not read", "Kodak", "Second exif is not read", false, 0},
      {"a later cameras list is not read", "Second", "List", false, 0},
      {"an unparsable crop factor", "Broken", "Factor", false, 0},
      {"not listed, past a camera without exif", "Nobody", "Nothing", false, 0},
      {"a camera without exif does not hide later ones", "After", "Broken camera", true, 4.0},
      {"empty make", "", "NIKON D90", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No listed factor is negative, so a value that is still -1 after a miss shows that
    // GetCropFactor left the output alone.
    double crop = -1;
    EXPECT_EQ(db.GetCropFactor(c.make, c.model, &crop), c.found);
    EXPECT_EQ(crop, c.found ? c.crop : -1.0);
  }
}

TEST_F(LensDatabaseTest, FilesThatDoNotLoadGiveNoAnswers) {
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"not XML", "<lensdatabase><cameras>"},
      {"another root", "<cameralist version=\"1\"><cameras /></cameralist>"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites what SetUp wrote. The Canon lookup below succeeds with the fixture's own text, so
    // its miss here comes from the failed load.
    WriteFileReplacing(file, c.content);
    LensDatabase db;
    EXPECT_FALSE(db.Load(file));
    double crop = -1;
    EXPECT_FALSE(db.GetCropFactor("Canon", "Canon EOS 550D", &crop));
    EXPECT_EQ(crop, -1.0);
  }
  LensDatabase missing;
  EXPECT_FALSE(missing.Load(tmp.path() / "none.xml"));
  // A lookup must also be allowed on an object whose Load was never called.
  LensDatabase neverLoaded;
  double crop = -1;
  EXPECT_FALSE(neverLoaded.GetCropFactor("Canon", "Canon EOS 550D", &crop));
}

TEST_F(LensDatabaseTest, ADatabaseWithoutCamerasListAnswersNo) {
  // The bare root is enough for Load to succeed; the missing list shows only as a failed lookup.
  WriteFileReplacing(file, "<lensdatabase version=\"2\" />");
  LensDatabase db;
  ASSERT_TRUE(db.Load(file));
  double crop = -1;
  EXPECT_FALSE(db.GetCropFactor("Canon", "Canon EOS 550D", &crop));
}

TEST(ShippedLensDatabase, LoadsAndKnowsCommonCameras) {
  app_test::EnsureWx();
  LensDatabase db;
  // The path starts at VELMORA_SOURCE_DIR, which the build has to define, so the result does not
  // depend on the working directory.
  ASSERT_TRUE(db.Load(fs::path(VELMORA_SOURCE_DIR) / "resources/lens.xml"));
  double crop = 0;
  EXPECT_TRUE(db.GetCropFactor("NIKON CORPORATION", "NIKON D90", &crop));
  EXPECT_EQ(crop, 1.5);
  EXPECT_TRUE(db.GetCropFactor("Canon", "Canon EOS 5D Mark II", &crop));
  // The first lookup left 1.5 in crop, so 1.0 can only come from the second one.
  EXPECT_EQ(crop, 1.0);
}

}  // namespace
