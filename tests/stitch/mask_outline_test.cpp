// The outlines that carry a mark's pixels into mask polygons: every pixel of an area inside,
// no pixel outside, diagonal neighbours one area, holes filled.
#include "panodata/Mask.h"
#include "stitch/marks/MaskOutline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each picture becomes a bitmap, its outlines become mask polygons, and every pixel is then looked
// up in them. This catches missing pixels as well as extra ones.
TEST(MaskOutline, EnclosesEachAreaAndNothingElse) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;  // '#' set
    std::size_t outlines;
  } cases[] = {
      {"one pixel", {"....", ".#..", "...."}, 1},
      {"an L at the border", {"#...", "#...", "###."}, 1},
      {"diagonal neighbours", {"#...", ".#..", "..##"}, 1},
      {"two areas apart", {"##..#", "##..#", "....."}, 2},
      {"a ring with a hole", {"#####", "#...#", "#...#", "#####"}, 1},
      {"a staircase", {"#.....", "##....", "###...", "####..", "#####."}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int h = static_cast<int>(c.rows.size()), w = static_cast<int>(c.rows[0].size());
    std::vector<std::uint8_t> bitmap;
    for (const std::string& row : c.rows)
      for (char ch : row) bitmap.push_back(ch == '#');
    const auto outlines = OutlinesOf(bitmap, w, h, 0.4);
    EXPECT_EQ(c.outlines, outlines.size());
    std::vector<ZerivBase::ImageMask> masks(outlines.size());
    for (std::size_t k = 0; k < outlines.size(); ++k) masks[k].setPoints(outlines[k]);
    // The flag depends on the case's name: renaming the case without changing this line makes its
    // six hole pixels fail.
    const bool hole = std::string(c.name) == "a ring with a hole";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool inside = false;
        // Pixel centres are tested, half a pixel away from the borders, and one mask holding the
        // centre is enough.
        for (const auto& m : masks) inside = inside || m.isInside(x + 0.5, y + 0.5);
        // In the 5 by 4 ring, x 1 to 3 and y 1 to 2 are clear in the bitmap yet expected inside.
        const bool set = bitmap[static_cast<std::size_t>(y) * w + x] || (hole && x > 0 && x < w - 1 && y > 0 && y < h - 1);
        EXPECT_EQ(set, inside) << x << ", " << y;
      }
  }
}

}  // namespace
