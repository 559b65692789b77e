// Faces cut while the sphere is still being read must be those of the whole sphere: a face that
// began before a row it samples had landed would show what the buffer held there before.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "publish/SphereToCubeConverter.h"
#include "publish/StreamedCubeFaces.h"
#include "tests/publish/conversion_test_support.h"

using namespace publish_test;

namespace {

// A sphere of that size with texture, a row or two off 2:1 where asked.
std::vector<unsigned char> sphere(int width, int height) {
  std::vector<unsigned char> px(std::size_t(width) * height * 3);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      directionColour(2 * M_PI * (c + 1) / width, M_PI * r / height, true, &px[(std::size_t(r) * width + c) * 3]);
  return px;
}

// Cuts face f, 0 to 5, out of the buffer as it stands, for the tests to compare with. convert
// numbers single faces from 1, hence f + 1, and the caller frees the pixels it hands back.
std::vector<unsigned char> face(const unsigned char* px, int width, int height, int size, int f) {
  SphereToCubeConverter converter(static_cast<unsigned>(size));
  unsigned char* out = nullptr;
  EXPECT_EQ(converter.convert(px, width, height, &out, nullptr, 0, 100, f + 1), 1);
  std::vector<unsigned char> result(out, out + std::size_t(size) * size * 3);
  std::free(out);
  return result;
}

// Exactly 2:1, a row short, a row over, and an odd width one column short of 2:1.
const wxSize kSizes[] = {{400, 200}, {400, 199}, {400, 201}, {511, 256}};

TEST(StreamedCubeFacesTest, AFaceSamplesNoRowBelowThoseItWaitsFor) {
  for (const wxSize size : kSizes) {
    const std::vector<unsigned char> whole = sphere(size.x, size.y);
    const int n = SphereToCubeConverter::defaultFaceSize(size.y);
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE(testing::Message() << size.x << " x " << size.y << " face " << f);
      const int rows = SphereToCubeConverter::sourceRowsNeeded(f + 1, size.x, size.y);
      std::vector<unsigned char> partial = whole;
      // Everything from row number rows down becomes 255, so a face that sampled any of it would
      // mix that into its pixels. Where a face needs the whole height the length is 0 and nothing
      // is overwritten.
      std::memset(partial.data() + std::size_t(rows) * size.x * 3, 255, partial.size() - std::size_t(rows) * size.x * 3);
      EXPECT_EQ(face(partial.data(), size.x, size.y, n, f), face(whole.data(), size.x, size.y, n, f));
    }
  }
}

TEST(StreamedCubeFacesTest, FacesCutAsRowsLandAreThoseOfTheWholeSphere) {
  EnsureWxWithImages();
  for (const wxSize size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
    const std::vector<unsigned char> whole = sphere(size.x, size.y);
    const int n = SphereToCubeConverter::defaultFaceSize(size.y);
    // The rows not yet landed hold something else, as a buffer being decoded into does.
    std::vector<unsigned char> landing(whole.size(), 255);
    std::mutex lock;
    std::vector<std::vector<unsigned char>> got(6);
    std::atomic<int> calls{0};
    {
      StreamedCubeFaces faces(landing.data(), size.x, size.y, n, [&](int f, const wxImage& picture) {
        ++calls;
        std::lock_guard<std::mutex> hold(lock);
        got[f].assign(picture.GetData(), picture.GetData() + std::size_t(n) * n * 3);
        return true;
      });
      const std::size_t stride = std::size_t(size.x) * 3;
      for (int r = 0; r < size.y; ++r) {
        // The row must be in the buffer before Landed announces it, since a face may be cut from
        // then on. Landed takes a count of rows from the top, not an index: 1 after row 0, 200
        // after row 199.
        std::memcpy(landing.data() + r * stride, whole.data() + r * stride, stride);
        faces.Landed(r + 1);
      }
      ASSERT_TRUE(faces.Finish());
    }
    // A face cut twice would overwrite its entry in got and still compare equal; only the count
    // shows it.
    EXPECT_EQ(calls, 6);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(got[f], face(whole.data(), size.x, size.y, n, f)) << "face " << f;
  }
}

TEST(StreamedCubeFacesTest, AnAbandonedReadCutsOnlyWhatHadLandedAndAFailedJobFails) {
  EnsureWxWithImages();
  const std::vector<unsigned char> whole = sphere(400, 200);
  const int n = SphereToCubeConverter::defaultFaceSize(200);
  std::vector<int> cut;
  std::mutex lock;
  {
    StreamedCubeFaces faces(whole.data(), 400, 200, n, [&](int f, const wxImage&) {
      std::lock_guard<std::mutex> hold(lock);
      cut.push_back(f);
      return true;
    });
    faces.Landed(SphereToCubeConverter::sourceRowsNeeded(5, 400, 200));  // the top cap's rows only
    faces.Abandon();
  }
  // Abandon may come before the one face whose rows are there has begun, so none cut is as right
  // as one. Number 5 for sourceRowsNeeded is index 4 in the callback.
  EXPECT_LE(cut.size(), 1u);
  for (int f : cut) EXPECT_EQ(f, 4);

  // All 200 rows land in one call and the callback refuses face 3 alone; that single false has to
  // make Finish return false.
  StreamedCubeFaces failing(whole.data(), 400, 200, n, [](int f, const wxImage&) { return f != 3; });
  failing.Landed(200);
  EXPECT_FALSE(failing.Finish());
}

}  // namespace
