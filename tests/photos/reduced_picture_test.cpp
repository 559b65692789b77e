#include "photos/ReducedPicture.h"
#include "photos/PanoShape.h"
#include "image_test_support.h"

#include <fstream>

using namespace image_test;

namespace {

using ReducedPictureTest = ImageTest;

TEST_F(ReducedPictureTest, ALargeJpegIsReadSmallAndKeepsItsShape) {
  struct Case {
    const char* name;
    int width, height;
    int minWidth;
    int expectWidth, expectHeight;  // 0: only the shape and the bound are checked
  } cases[] = {
      {"sphere 8000 wide", 8000, 4000, 2000, 2000, 1000},
      {"sphere of odd height", 10238, 5119, 2000, 0, 0},
      {"cube strip", 12000, 2000, 2000, 3000, 500},
      {"stacked cube strip", 4002, 24012, 1000, 0, 0},
      {"narrower than asked", 1200, 600, 2000, 1200, 600},
      {"neither form", 4000, 1234, 1000, 1000, 309},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "pano.jpg";
    ASSERT_TRUE(patternImage(c.width, c.height).SaveFile(wx(file), wxBITMAP_TYPE_JPEG));
    const wxImage picture = ReadReducedPicture(wx(file), c.minWidth);
    ASSERT_TRUE(picture.IsOk());
    EXPECT_EQ(panoShapeOf(c.width, c.height), panoShapeOf(picture.GetWidth(), picture.GetHeight()));
    if (c.expectWidth) {
      EXPECT_EQ(c.expectWidth, picture.GetWidth());
      EXPECT_EQ(c.expectHeight, picture.GetHeight());
    } else {
      EXPECT_LE(picture.GetWidth(), c.width / 2) << "read at full size";
    }
  }
}

TEST_F(ReducedPictureTest, OtherFormatsAreScaledAndBadFilesGiveNothing) {
  const fs::path png = dir / "pano.png";
  ASSERT_TRUE(patternImage(6000, 3000).SaveFile(wx(png), wxBITMAP_TYPE_PNG));
  const wxImage picture = ReadReducedPicture(wx(png), 2000);
  ASSERT_TRUE(picture.IsOk());
  EXPECT_EQ(2000, picture.GetWidth());
  EXPECT_EQ(1000, picture.GetHeight());

  // A JPEG cut short after its header, a file of nonsense, and no file at all.
  const fs::path jpeg = dir / "whole.jpg";
  ASSERT_TRUE(patternImage(800, 400).SaveFile(wx(jpeg), wxBITMAP_TYPE_JPEG));
  std::string bytes;
  {
    std::ifstream in(jpeg, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(dir / "cut.jpg", std::ios::binary) << bytes.substr(0, 700);
  std::ofstream(dir / "nonsense.jpg", std::ios::binary) << "\xFF\xD8\xFFnot a picture";
  for (const char* name : {"nonsense.jpg", "missing.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ReadReducedPicture(wx(dir / name), 2000).IsOk());
  }
  // A cut picture still shows what it holds, as the toolkit's decoder does, or nothing.
  const wxImage cut = ReadReducedPicture(wx(dir / "cut.jpg"), 2000);
  if (cut.IsOk()) {
    EXPECT_EQ(800, cut.GetWidth());
  }
}

}  // namespace
