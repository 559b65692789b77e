// The Flash tour's scene streams the panorama into a JPEG: the picture must be the one the
// toolkit would have written from the panorama loaded whole, and a panorama that fails half
// way must leave no scene behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "publish/SceneJpeg.h"
#include "tests/publish/conversion_test_support.h"
#include "tests/shell/app_shell_test_support.h"

using namespace publish_test;
namespace fs = std::filesystem;

namespace {

wxString wx(const fs::path& p) { return wxString::FromUTF8(p.string()); }

// Binary mode keeps the bytes exact, since a count of them is cut in half later. A path that
// cannot be opened reads as an empty string, which would differ from "earlier".
std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Validity comes first because size and data mean nothing on an image that failed to load. The
// sizes must agree before the data is walked, since std::equal takes its length from the first
// image alone.
bool samePixels(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + std::size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

TEST(SceneJpegTest, IsWhatTheWholePanoramaSavedGives) {
  EnsureWxWithImages();
  app_test::TempFolder dir;
  const wxImage sphere = fieldImage(150, true);
  const struct {
    const char* name;
    wxBitmapType type;
  } formats[] = {{"pano.jpg", wxBITMAP_TYPE_JPEG}, {"pano.png", wxBITMAP_TYPE_PNG},
                 {"pano.tif", wxBITMAP_TYPE_TIFF}, {"pano.bmp", wxBITMAP_TYPE_BMP}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.name);
    const fs::path pano = dir.path() / format.name;
    ASSERT_TRUE(sphere.SaveFile(wx(pano), format.type));
    // The reference starts from the saved file and not from the sphere, because a lossy pano.jpg
    // no longer decodes to the pixels that were put in.
    wxImage whole;
    ASSERT_TRUE(whole.LoadFile(wx(pano)));
    ASSERT_TRUE(whole.SaveFile(wx(dir.path() / "expected.jpg"), wxBITMAP_TYPE_JPEG));

    SceneJpeg scene;
    ASSERT_TRUE(scene.Open(pano));
    std::string why;
    ASSERT_TRUE(scene.Save(dir.path() / "scene.jpg", why)) << why;
    EXPECT_TRUE(samePixels(wxImage(wx(dir.path() / "expected.jpg")), wxImage(wx(dir.path() / "scene.jpg"))));
  }
}

TEST(SceneJpegTest, APanoramaCutShortLeavesTheSceneAsItWas) {
  EnsureWxWithImages();
  app_test::TempFolder dir;
  const fs::path pano = dir.path() / "pano.jpg";
  ASSERT_TRUE(fieldImage(300, true).SaveFile(wx(pano), wxBITMAP_TYPE_JPEG));
  const std::string bytes = bytesOf(pano);
  std::ofstream(pano, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  const fs::path target = dir.path() / "scene.jpg";
  // Known text in the target lets an untouched scene be told from one that was replaced or
  // deleted.
  std::ofstream(target) << "earlier";

  SceneJpeg scene;
  ASSERT_TRUE(scene.Open(pano)) << "the header is whole";
  std::string why;
  EXPECT_FALSE(scene.Save(target, why));
  EXPECT_NE(why.find("is cut short"), std::string::npos) << why;
  EXPECT_EQ(bytesOf(target), "earlier");
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(entry.path() == pano || entry.path() == target) << "left behind: " << entry.path();

  EXPECT_FALSE(SceneJpeg().Open(dir.path() / "missing.jpg"));
  // Made only now, since the sweep above would count it as left behind. The name and signature
  // suit a PNG, but no image header follows.
  std::ofstream(dir.path() / "nonsense.png") << "\x89PNG\r\n\x1a\nnot a picture";
  EXPECT_FALSE(SceneJpeg().Open(dir.path() / "nonsense.png"));
}

}  // namespace
