// The blender's output cut to the box its layers cover: the file holds exactly that part of the
// whole canvas's file, and a JPEG's blocks stay those of the whole canvas.
#include "kjblend/OutputWriter.h"
#include "kjblend/kjblendmain.h"

#include "platform/run_temp_dir.h"

#include <gtest/gtest.h>
#include <vigra/impex.hxx>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each file test writes synthetic TIFF layers into its own directory, blends them through the
// library's entry, and compares the resulting files with each other, so no stored reference
// pictures are needed. The blender reports through KjblendBox where its file lies on the canvas,
// and the tests use that box as the offset between a cut file's pixels and the whole one's. The
// rounding of the box to the grid is also checked on its own, on row spans alone, without
// blending.
constexpr int W = 203, H = 101;  // neither a multiple of 8

// A layer of the canvas's size with a textured patch over rect, alpha 0 elsewhere.
void writeLayer(const fs::path& path, const vigra::Rect2D& rect, int seed) {
  vigra::BRGBImage rgb(W, H, vigra::RGBValue<vigra::UInt8>(0, 0, 0));
  vigra::BImage alpha(W, H, vigra::UInt8(0));
  for (int y = rect.top(); y < rect.bottom(); ++y)
    for (int x = rect.left(); x < rect.right(); ++x) {
      // Red moves by 7 a column and green by 5 a row, modulo 256, so a cut that is off by one
      // pixel shows as a difference. The seed makes overlapping layers disagree in red and blue.
      rgb(x, y) = vigra::RGBValue<vigra::UInt8>((x * 7 + seed) % 256, (y * 5 + x) % 256, (x * y + seed) % 256);
      alpha(x, y) = 255;
    }
  vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(path.c_str()));
}

// Returns an empty string for a file that can't be opened, so callers first assert that the blend
// succeeded.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Picture {
  vigra::BRGBImage rgb;
  vigra::BImage alpha;
};

Picture readBack(const fs::path& path) {
  vigra::ImageImportInfo info(path.c_str());
  // Alpha starts opaque because a JPEG brings none: its alpha then compares equal everywhere, and
  // only its colours are tested.
  Picture p{vigra::BRGBImage(info.size()), vigra::BImage(info.size(), vigra::UInt8(255))};
  if (info.numExtraBands() > 0)
    vigra::importImageAlpha(info, destImage(p.rgb), destImage(p.alpha));
  else
    vigra::importImage(info, destImage(p.rgb));
  return p;
}

class CropToCover : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name keeps apart files such as whole.tif or part.tif that several tests
    // write.
    dir = platform::runTempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
  }
  // Returns the entry's result, nonzero on success. The box may be null when the caller doesn't
  // ask where the file lies.
  int blend(const std::vector<std::string>& layers, const fs::path& out, bool crop, KjblendBox* box) {
    std::vector<const char*> argv;
    for (const auto& n : layers) argv.push_back(n.c_str());
    KjblendOptions options{};
    options.jpegQuality = 100;
    options.cropToCover = crop ? 1 : 0;
    options.written = box;
    return kjblendmainex(1, out.c_str(), argv.data(), static_cast<int>(argv.size()), 0, 70, 100, nullptr, 500,
                         &options);
  }
  fs::path dir;
};

// A span is one row's covered columns, first to one past the last, and {0, 0} is an empty row. The
// number of spans is the canvas's height.
TEST(CoveredBox, TheCoverOnTheCanvasGridOfEightPixels) {
  using Spans = std::vector<std::pair<int, int>>;
  struct Case {
    const char* name;
    Spans spans;
    int width;
    kjblend::OutputBox box;
  } cases[] = {
      {"nothing covered: the whole canvas", Spans(20, {0, 0}), 30, {0, 0, 30, 20}},
      {"inside: edges out to the grid", [] {
         Spans s(20, {0, 0});
         // Columns 11 to 17 go out to 8 and 24, rows 9 to 13 out to 8 and 16: 16 wide, 8 high.
         for (int y = 9; y < 13; ++y) s[std::size_t(y)] = {11, 17};
         return s;
       }(), 30, {8, 8, 16, 8}},
      {"on the grid already", [] {
         Spans s(24, {0, 0});
         // The ends are exclusive, so an end of 16 must stay 16 and not go on to 24.
         for (int y = 8; y < 16; ++y) s[std::size_t(y)] = {8, 16};
         return s;
       }(), 30, {8, 8, 8, 8}},
      {"up to the canvas's ragged edge", [] {
         Spans s(21, {0, 0});
         // The grid would end at 32 and 24, past the canvas; the box stops at 30 and 21, leaving 6
         // by 5.
         for (int y = 17; y < 21; ++y) s[std::size_t(y)] = {25, 30};
         return s;
       }(), 30, {24, 16, 6, 5}},
      {"round the side edges, without the cover: across", [] {
         Spans s(20, {0, 0});
         s[10] = {0, 30};
         return s;
       }(), 30, {0, 8, 30, 8}},
      {"rows of different spans", [] {
         Spans s(20, {0, 0});
         // The box takes in the spans of both rows: columns 2 to 22 become 0 to 24.
         s[3] = {20, 22}, s[4] = {2, 5};
         return s;
       }(), 30, {0, 0, 24, 8}},
  };
  for (const Case& c : cases) {
    const kjblend::OutputBox b = kjblend::coveredBox(c.spans, c.width, int(c.spans.size()));
    EXPECT_EQ(c.box.left, b.left) << c.name;
    EXPECT_EQ(c.box.top, b.top) << c.name;
    EXPECT_EQ(c.box.width, b.width) << c.name;
    EXPECT_EQ(c.box.height, b.height) << c.name;
  }
}

TEST_F(CropToCover, TheCutFileIsTheCoveredBoxOfTheWholeOne) {
  const std::string a = (dir / "a.tif").string(), b = (dir / "b.tif").string();
  writeLayer(a, vigra::Rect2D(37, 21, 90, 70), 3);
  writeLayer(b, vigra::Rect2D(80, 30, 131, 83), 60);
  const kjblend::OutputBox expected{32, 16, 104, 72};  // 37..131 x 21..83, out to the grid
  for (const char* ext : {"tif", "png", "jpg"}) {
    SCOPED_TRACE(ext);
    const fs::path whole = dir / (std::string("whole.") + ext), cut = dir / (std::string("cut.") + ext);
    KjblendBox wholeBox{}, cutBox{};
    ASSERT_NE(0, blend({a, b}, whole, false, &wholeBox));
    ASSERT_NE(0, blend({a, b}, cut, true, &cutBox));
    EXPECT_EQ(W, wholeBox.canvasWidth);
    EXPECT_EQ(0, wholeBox.left);
    EXPECT_EQ(W, wholeBox.width);
    EXPECT_EQ(H, cutBox.canvasHeight);
    EXPECT_EQ(expected.left, cutBox.left);
    EXPECT_EQ(expected.top, cutBox.top);
    // The sizes bound the loops below, which read the whole picture at the box's offset; a wrong
    // size has to stop the test here.
    ASSERT_EQ(expected.width, cutBox.width);
    ASSERT_EQ(expected.height, cutBox.height);

    const Picture w = readBack(whole), c = readBack(cut);
    ASSERT_EQ(expected.width, c.rgb.width());
    ASSERT_EQ(expected.height, c.rgb.height());
    // Every pixel, JPEG's too: the cut's blocks are the whole canvas's blocks.
    int differing = 0;
    for (int y = 0; y < c.rgb.height(); ++y)
      for (int x = 0; x < c.rgb.width(); ++x)
        differing += c.rgb(x, y) != w.rgb(x + cutBox.left, y + cutBox.top) ||
                     c.alpha(x, y) != w.alpha(x + cutBox.left, y + cutBox.top);
    EXPECT_EQ(0, differing);
    // Nothing covered is left out.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (w.alpha(x, y) && std::string(ext) != "jpg") {
          // A JPEG reads back opaque everywhere, so its alpha can't tell what was covered and it
          // is left out of this check.
          ASSERT_TRUE(x >= cutBox.left && x < cutBox.left + cutBox.width && y >= cutBox.top &&
                      y < cutBox.top + cutBox.height)
              << x << "," << y;
        }
  }
}

TEST_F(CropToCover, PhotosAcrossTheSideEdgesGiveABoxRoundThem) {
  const std::string right = (dir / "right.tif").string(), left = (dir / "left.tif").string();
  // The patches touch the right and left canvas edges, so one box that doesn't wrap would span the
  // full width.
  writeLayer(right, vigra::Rect2D(170, 30, W, 70), 5);
  writeLayer(left, vigra::Rect2D(0, 35, 30, 75), 80);
  // From column 168 (170 down to the grid) round to column 32 (30 up to it).
  constexpr int kLeft = 168, kWidth = W - 168 + 32;
  // Canvas column 0 lands on column 35 of the cut, off the grid of eight, so a JPEG's blocks could
  // not match here.
  for (const char* ext : {"tif", "png"}) {
    SCOPED_TRACE(ext);
    const fs::path whole = dir / (std::string("whole.") + ext), cut = dir / (std::string("cut.") + ext);
    KjblendBox box{};
    ASSERT_NE(0, blend({right, left}, whole, false, nullptr));
    ASSERT_NE(0, blend({right, left}, cut, true, &box));
    EXPECT_EQ(kLeft, box.left);
    EXPECT_EQ(24, box.top);
    ASSERT_EQ(kWidth, box.width);
    // Rows 30 to 75 go out to 24 and 80.
    ASSERT_EQ(56, box.height);
    const Picture w = readBack(whole), c = readBack(cut);
    ASSERT_EQ(kWidth, c.rgb.width());
    int differing = 0;
    for (int y = 0; y < box.height; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Columns past the canvas's right edge go on from its left: x = 35 gives (168 + 35) % 203
        // = 0.
        const int cx = (kLeft + x) % W, cy = box.top + y;
        differing += c.rgb(x, y) != w.rgb(cx, cy) || c.alpha(x, y) != w.alpha(cx, cy);
      }
    EXPECT_EQ(0, differing);
  }
}

TEST_F(CropToCover, AWholeCoverAndABmpAreWrittenWhole) {
  const std::string full = (dir / "full.tif").string(), part = (dir / "part.tif").string();
  writeLayer(full, vigra::Rect2D(0, 0, W, H), 9);
  writeLayer(part, vigra::Rect2D(40, 40, 60, 60), 9);
  struct Case {
    const char* name;
    std::string layer, ext;
  } cases[] = {{"covered all over", full, "jpg"}, {"covered all over", full, "tif"}, {"a BMP", part, "bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.ext);
    const fs::path plain = dir / ("plain." + c.ext), cut = dir / ("cut." + c.ext);
    KjblendBox box{};
    ASSERT_NE(0, blend({c.layer}, plain, false, nullptr));
    ASSERT_NE(0, blend({c.layer}, cut, true, &box));
    // Asking for the cut must change nothing here, so the files match byte for byte, headers
    // included.
    EXPECT_EQ(fileBytes(plain), fileBytes(cut));
    EXPECT_EQ(0, box.left);
    EXPECT_EQ(0, box.top);
    EXPECT_EQ(W, box.width);
    EXPECT_EQ(H, box.height);
  }
}

TEST_F(CropToCover, WithoutTheCutAPartialCoverIsWrittenAsBefore) {
  const std::string part = (dir / "part.tif").string();
  writeLayer(part, vigra::Rect2D(40, 20, 90, 60), 4);
  const char* const layers[] = {part.c_str()};
  for (const char* ext : {"jpg", "tif", "png"}) {
    SCOPED_TRACE(ext);
    const fs::path plain = dir / (std::string("plain.") + ext), told = dir / (std::string("told.") + ext);
    ASSERT_NE(0, kjblendmain(1, plain.c_str(), layers, 1, 0, 70, 100, nullptr, 500));
    KjblendBox box{};
    // Calls the entry directly because blend() also sets the JPEG quality; here every option but
    // the box stays zero, and the file must equal that of the entry without options.
    KjblendOptions options{};
    options.written = &box;  // asked where the file lies, nothing else
    ASSERT_NE(0, kjblendmainex(1, told.c_str(), layers, 1, 0, 70, 100, nullptr, 500, &options));
    EXPECT_EQ(fileBytes(plain), fileBytes(told));
    // The box is the file's place, not the cover's: the layer covers only 40 to 90 by 20 to 60.
    EXPECT_EQ(W, box.width);
    EXPECT_EQ(H, box.height);
  }
}

}  // namespace
