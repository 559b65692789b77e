// Stripes encoded apart and joined by restart markers must decode to the pixels one encoder
// gives for the whole picture, whatever the count of stripes and threads; a source or a sink
// that fails half way ends the encoding.
#include <gtest/gtest.h>

#include <stdexcept>

#include <wx/mstream.h>

#include "publish/StripedJpeg.h"
#include "tests/publish/conversion_test_support.h"

using namespace publish_test;

namespace {

wxImage textured(int width, int height) {
  wxImage picture(width, height, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char rgb[3];
      directionColour(2 * M_PI * x / width, M_PI * y / height, true, rgb);
      picture.SetRGB(x, y, rgb[0], rgb[1], rgb[2]);
    }
  return picture;
}

wxImage decoded(const std::string& bytes) {
  wxMemoryInputStream in(bytes.data(), bytes.size());
  wxImage picture;
  // Keeps wx from reporting a stream it cannot read; the caller learns of it from IsOk().
  wxLogNull quiet;
  picture.LoadFile(in, wxBITMAP_TYPE_JPEG);
  return picture;
}

// Hands out the picture's rows from the top, count at a time. The position sits in a shared_ptr so
// that copies of the source go on from one place; the picture is held by reference and must
// outlive them. With failAt 500, a call for 100 rows after 400 succeeds, while one after 450 fails
// before copying anything; -1 never fails.
JpegRowSource rowsOf(const wxImage& picture, int failAt = -1) {
  auto next = std::make_shared<int>(0);
  return [&picture, next, failAt](unsigned char* rows, int count, std::string& why) {
    if (failAt >= 0 && *next + count > failAt) {
      why = "the source failed";
      return false;
    }
    const std::size_t stride = std::size_t(picture.GetWidth()) * 3;
    std::copy(picture.GetData() + stride * *next, picture.GetData() + stride * (*next + count), rows);
    *next += count;
    return true;
  };
}

TEST(StripedJpegTest, DecodesToThePixelsOfOneEncoder) {
  EnsureWxWithImages();
  // The heights both fill and cut the 8-row blocks of a JPEG: 128 is 16 blocks, 150 is 18 and six
  // rows over. The first case has more threads than rows.
  const struct {
    int width, height, threads;
  } cases[] = {{37, 1, 3}, {300, 128, 2}, {300, 150, 1}, {517, 531, 3}, {64, 1030, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.threads);
    const wxImage picture = textured(c.width, c.height);
    wxMemoryOutputStream whole;
    ASSERT_TRUE(picture.SaveFile(whole, wxBITMAP_TYPE_JPEG));
    std::string expected(whole.GetLength(), '\0');
    whole.CopyTo(expected.data(), expected.size());

    // The sink appends without a lock, so the test relies on the encoder writing one piece at a
    // time, in file order.
    std::string bytes, why;
    ASSERT_EQ(EncodeStripedJpeg(c.width, c.height, rowsOf(picture),
                                [&](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); },
                                why, c.threads),
              1);
    const wxImage got = decoded(bytes), want = decoded(expected);
    ASSERT_TRUE(got.IsOk());
    ASSERT_EQ(got.GetSize(), want.GetSize());
    EXPECT_TRUE(std::equal(want.GetData(), want.GetData() + std::size_t(c.width) * c.height * 3, got.GetData()));
  }
}

TEST(StripedJpegTest, AFailingSourceOrSinkEndsIt) {
  EnsureWxWithImages();
  const wxImage picture = textured(200, 700);
  std::string why;
  EXPECT_EQ(EncodeStripedJpeg(200, 700, rowsOf(picture, 500), [](const void*, std::size_t) {}, why, 3), -1);
  EXPECT_EQ(why, "the source failed");
  int writes = 0;
  // EXPECT_THROW sees only what reaches the calling thread, so the exception of the third write
  // has to travel out through EncodeStripedJpeg.
  EXPECT_THROW(EncodeStripedJpeg(200, 700, rowsOf(picture),
                                 [&](const void*, std::size_t) {
                                   if (++writes == 3) throw std::runtime_error("disk full");
                                 },
                                 why, 3),
               std::runtime_error);
}

}  // namespace
