#include "photos/PictureRows.h"
#include "photos/ReducedPicture.h"
#include "image_test_support.h"

#include <string>
#include <vector>

using namespace image_test;

namespace {

using PictureRowsTest = ImageTest;

// All the rows of the file, the scan progress told to `told`, which stops the read after
// `stopAfter` calls (never when negative). False with why when the read failed.
bool readAll(const wxString& path, std::vector<double>& told, int stopAfter, std::vector<unsigned char>& pixels,
             std::string& why) {
  const std::unique_ptr<PictureRows> rows = OpenPictureRows(path, why);
  if (!rows) return false;
  rows->SetScanProgress([&](double done) {
    told.push_back(done);
    return stopAfter < 0 || int(told.size()) < stopAfter;
  });
  pixels.assign(std::size_t(rows->width()) * 3 * rows->height(), 0);
  for (int y = 0; y < rows->height(); y += 7)
    if (!rows->Read(pixels.data() + std::size_t(y) * rows->width() * 3, std::min(7, rows->height() - y), why))
      return false;
  return true;
}

// libjpeg reads every scan of a progressive file before its first row: the progress rises to
// the whole through them and leaves the rows as they are. A one-scan file hands out rows as it
// decodes and tells nothing.
TEST_F(PictureRowsTest, AProgressiveJpegTellsHowFarItsScansAreAndGivesTheSameRows) {
  const wxImage picture = patternImage(400, 240);
  writeJpegFile(dir / "progressive.jpg", picture, {true});
  writeJpegFile(dir / "baseline.jpg", picture, {false});
  std::vector<double> told, none;
  std::vector<unsigned char> told_pixels, plain_pixels;
  std::string why;
  ASSERT_TRUE(readAll(wx(dir / "progressive.jpg"), told, -1, told_pixels, why)) << why;
  ASSERT_GT(told.size(), 10u);
  EXPECT_GE(told.front(), 0.0);
  EXPECT_LT(told.front(), 0.2);
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1], told[i]) << "step " << i;
  EXPECT_EQ(1.0, told.back());
  EXPECT_GT(told[told.size() / 2], 0.2) << "half-way through the steps";

  const std::unique_ptr<PictureRows> plain = OpenPictureRows(wx(dir / "progressive.jpg"), why);
  ASSERT_TRUE(plain);
  plain_pixels.resize(told_pixels.size());
  ASSERT_TRUE(plain->Read(plain_pixels.data(), plain->height(), why));
  EXPECT_EQ(plain_pixels, told_pixels);

  ASSERT_TRUE(readAll(wx(dir / "baseline.jpg"), none, -1, told_pixels, why)) << why;
  EXPECT_TRUE(none.empty());
}

// A stop at any step ends the read with nothing to tell the user, unlike a broken file; the
// reader is freed as usual after it. Through the reduced read, the same.
TEST_F(PictureRowsTest, AStoppedScanFailsTheReadAsStoppedNotAsBroken) {
  writeJpegFile(dir / "progressive.jpg", patternImage(400, 240), {true});
  std::vector<double> all;
  std::vector<unsigned char> pixels;
  std::string why;
  ASSERT_TRUE(readAll(wx(dir / "progressive.jpg"), all, -1, pixels, why));
  const int steps = int(all.size());
  for (const int stopAfter : {1, steps / 2, steps}) {
    SCOPED_TRACE(stopAfter);
    std::vector<double> told;
    why = "unset";
    EXPECT_FALSE(readAll(wx(dir / "progressive.jpg"), told, stopAfter, pixels, why));
    EXPECT_EQ("", why);
    EXPECT_EQ(std::size_t(stopAfter), told.size()) << "told after the stop";
  }

  const std::string bytes = readBytes(wx(dir / "progressive.jpg"));
  writeBytes("cut.jpg", bytes.substr(0, bytes.size() / 3));
  std::vector<double> told;
  EXPECT_FALSE(readAll(wx(dir / "cut.jpg"), told, -1, pixels, why));
  EXPECT_NE(std::string::npos, why.find("is cut short")) << why;

  why = "unset";
  int calls = 0;
  const wxImage reduced = ReadReducedRows(wx(dir / "progressive.jpg"), [](int, int) { return 100; }, nullptr, &why,
                                          nullptr, [&](double) { return ++calls < 3; });
  EXPECT_FALSE(reduced.IsOk());
  EXPECT_EQ("", why);
  EXPECT_EQ(3, calls);
}

// What the decoder holds is asked for at any time, the last row read or not: a multi-scan file
// holds its coefficients, a one-scan file nothing, and the answer does not change on the way.
TEST_F(PictureRowsTest, TheDecoderBytesHoldBeforeAndAfterTheLastRow) {
  const wxImage picture = patternImage(160, 96);
  for (const bool progressive : {true, false}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    writeJpegFile(dir / "rows.jpg", picture, {progressive});
    std::string why;
    const std::unique_ptr<PictureRows> rows = OpenPictureRows(wx(dir / "rows.jpg"), why);
    ASSERT_TRUE(rows) << why;
    const std::uint64_t before = rows->DecoderBytes();
    if (progressive)
      EXPECT_GE(before, std::uint64_t(160) * 96 * 2) << "a coefficient of 2 bytes for every grey sample at least";
    else
      EXPECT_EQ(0u, before);
    std::vector<unsigned char> pixels(std::size_t(rows->width()) * 3 * rows->height());
    ASSERT_TRUE(rows->Read(pixels.data(), rows->height(), why)) << why;
    EXPECT_EQ(before, rows->DecoderBytes());
  }
}

}  // namespace
