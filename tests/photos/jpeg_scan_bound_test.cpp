// A progressive JPEG may hold any number of scans, each a pass over the whole picture: above a
// bound (VELMORA_MAX_JPEG_SCANS, 1000 by default) it is refused with why before any decoding.
#include "photos/ImageFile.h"
#include "image_test_support.h"
#include "vigra_ext/impex/JpegScans.h"
#include "vigra_ext/impex/SourceDecoder.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

using namespace image_test;

namespace {

// Sets the bound for the scope, or unsets it.
class ScanBound {
 public:
  explicit ScanBound(const char* value) {
    if (const char* was = std::getenv("VELMORA_MAX_JPEG_SCANS")) m_was = was;
    if (value)
      setenv("VELMORA_MAX_JPEG_SCANS", value, 1);
    else
      unsetenv("VELMORA_MAX_JPEG_SCANS");
  }
  ~ScanBound() {
    if (m_was)
      setenv("VELMORA_MAX_JPEG_SCANS", m_was->c_str(), 1);
    else
      unsetenv("VELMORA_MAX_JPEG_SCANS");
  }

 private:
  std::optional<std::string> m_was;
};

using JpegScanBoundTest = ImageTest;

TEST_F(JpegScanBoundTest, AFileOfMoreScansThanTheBoundIsRefusedBeforeDecoding) {
  writeJpegFile(dir / "scans.jpg", patternImage(64, 48), {true, false, 75, true});
  writeJpegFile(dir / "baseline.jpg", patternImage(64, 48), {false});
  const wxString scans = wx(dir / "scans.jpg");
  struct Case {
    const char* bound;
    bool loads;
    std::string says;
  };
  for (const Case& c : {Case{nullptr, true, ""}, Case{"190", true, ""},
                        Case{"189", false, "is a JPEG of more than 189 scans"},
                        Case{"100", false, "the picture " + (dir / "scans.jpg").string()},
                        Case{"10", false, "VELMORA_MAX_JPEG_SCANS sets the bound"},
                        Case{"0", false, "VELMORA_MAX_JPEG_SCANS must be a positive whole number, not \"0\""},
                        Case{"many", false, "not \"many\""}}) {
    SCOPED_TRACE(c.bound ? c.bound : "unset");
    const ScanBound bound(c.bound);
    wxImage image;
    std::string why;
    EXPECT_EQ(c.loads, loadImageFile(scans, image, &why)) << why;
    EXPECT_EQ(c.loads, image.IsOk());
    EXPECT_NE(std::string::npos, why.find(c.says)) << why;
    if (!c.loads) {
      EXPECT_ANY_THROW(vigra_ext::openSourceDecoder((dir / "scans.jpg").string()));
    }
  }
  // A file of one scan, and a picture that is no JPEG, pass any bound.
  const ScanBound one("1");
  wxImage image;
  EXPECT_TRUE(loadImageFile(wx(dir / "baseline.jpg"), image));
  EXPECT_TRUE(loadImageFile(VELMORA_TEST_DATA "/photos/pairs/graf1.png", image));
}

// The count stops once past the bound: a file of any length costs no more than that.
TEST_F(JpegScanBoundTest, TheWalkCountsEveryScanAndStopsPastTheBound) {
  writeJpegFile(dir / "scans.jpg", patternImage(64, 48), {true, false, 75, true});
  std::FILE* file = std::fopen((dir / "scans.jpg").c_str(), "rb");
  ASSERT_TRUE(file);
  std::fseek(file, 2, SEEK_SET);
  const vigra_ext::JpegStructure all = vigra_ext::walkJpeg(file);
  EXPECT_TRUE(all.whole);
  EXPECT_EQ(190u, all.scans);
  std::fseek(file, 2, SEEK_SET);
  const vigra_ext::JpegStructure cut = vigra_ext::walkJpeg(file, 20);
  EXPECT_FALSE(cut.whole);
  EXPECT_EQ(21u, cut.scans);
  std::fclose(file);
}

}  // namespace
