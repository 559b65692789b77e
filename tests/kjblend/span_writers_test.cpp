#include "kjblend/SpanBmpWriter.h"
#include "kjblend/SpanJpegWriter.h"

#include "platform/run_temp_dir.h"
#include "tests/kjblend/jpeg_quality.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Spans = std::vector<std::pair<int, int>>;

std::vector<char> fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

fs::path testDir() {
  const fs::path dir = platform::runTempDir() / "span_writers" /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(dir);
  return dir;
}

// A sample of the pixel type from a byte-sized level, spread over its range (real samples may
// leave 0..1, which the export's range mapping takes in).
template <class T>
T level(int v);
template <>
vigra::UInt8 level<vigra::UInt8>(int v) {
  return vigra::UInt8(v);
}
template <>
vigra::UInt16 level<vigra::UInt16>(int v) {
  return vigra::UInt16(v * 200 + 7);
}
template <>
float level<float>(int v) {
  return v / 200.0f - 0.1f;
}

// A canvas whose rows hold texture only within their spans (zero elsewhere).
template <class T>
vigra::BasicImage<vigra::RGBValue<T>> paint(int w, int h, const Spans& spans, int seed) {
  vigra::BasicImage<vigra::RGBValue<T>> img(w, h, vigra::RGBValue<T>(T(0), T(0), T(0)));
  for (int y = 0; y < h; ++y)
    for (int x = spans[y].first; x < spans[y].second; ++x)
      img(x, y) = vigra::RGBValue<T>(level<T>((x * 7 + y * 3 + seed) % 256), level<T>((x * y + seed) % 256),
                                     level<T>(((x ^ y) * 5 + seed) % 256));
  return img;
}

// The writers of 8-bit formats that take the covered spans: a JPEG at a quality, or a BMP.
struct Writer {
  const char* name;
  int quality;  // a JPEG's; 0 for a BMP
};
const Writer kWriters[] = {{"JPEG at 50", 50}, {"JPEG at 95", 95}, {"JPEG at 100", 100}, {"BMP", 0}};

template <class T>
void writeInSpans(const Writer& w, const vigra::RGBValue<T>* pixels, int width, int height, const Spans& spans,
                  const fs::path& file) {
  if (w.quality) kjblend::writeJpegInSpans(pixels, width, height, spans, file.string(), w.quality);
  else kjblend::writeBmpInSpans(pixels, width, height, spans, file.string());
}

// vigra's export of the whole image into the writer's format.
template <class Image>
void exportWhole(const Writer& w, const Image& img, const fs::path& file) {
  vigra::ImageExportInfo info(file.c_str());
  info.setFileType(w.quality ? "JPEG" : "BMP");
  if (w.quality) info.setCompression(std::to_string(w.quality).c_str());
  vigra::exportImage(srcImageRange(img), info);
}

template <class T>
class SpanWriters : public ::testing::Test {};
using PixelTypes = ::testing::Types<vigra::UInt8, vigra::UInt16, float>;
TYPED_TEST_SUITE(SpanWriters, PixelTypes);

// The file is vigra's export of the whole canvas, byte for byte, whatever the rows' cover.
TYPED_TEST(SpanWriters, WriteTheBytesOfVigrasExport) {
  using T = TypeParam;
  const fs::path dir = testDir();
  struct Case {
    const char* name;
    int w, h;
    Spans spans;
  };
  const auto sparse = [](int w, int h) {
    Spans s(h, {0, 0});
    for (int y = 0; y < h; ++y) {
      if (y % 7 == 3) continue;                                          // a bare row
      if (y % 5 == 0) s[y] = {0, w};                                     // covered all across
      else if (y < h / 3) s[y] = {0, w / 3 + y};                         // from the left edge
      else if (y < 2 * h / 3) s[y] = {w / 2 - y / 2, w / 2 + y};         // inside
      else s[y] = {w - 5 - y, w};                                        // to the right edge
      s[y].first = std::clamp(s[y].first, 0, w);
      s[y].second = std::clamp(s[y].second, s[y].first, w);
    }
    return s;
  };
  const std::vector<Case> cases = {
      {"sparse", 133, 70, sparse(133, 70)},
      {"one row", 40, 1, Spans{{3, 17}}},
      {"bare", 24, 16, Spans(16, {0, 0})},
      {"full", 17, 9, Spans(9, {0, 17})},
      {"more rows than a batch", 35, 150, sparse(35, 150)},
  };
  for (const Case& c : cases)
    for (const Writer& w : kWriters) {
      SCOPED_TRACE(std::string(c.name) + ", " + w.name);
      const auto img = paint<T>(c.w, c.h, c.spans, w.quality);
      const fs::path mine = dir / "mine", theirs = dir / "theirs";
      writeInSpans(w, img.data(), c.w, c.h, c.spans, mine);
      exportWhole(w, img, theirs);
      const auto a = fileBytes(mine), b = fileBytes(theirs);
      EXPECT_FALSE(a.empty());
      EXPECT_TRUE(a == b);
    }
}

// Memory outside the spans is made unreadable: a read there would end the test with a fault.
TYPED_TEST(SpanWriters, ReadNothingOutsideTheSpans) {
  using T = TypeParam;
  const long page = sysconf(_SC_PAGESIZE);
  const int w = static_cast<int>(page);  // rows of a whole number of pages
  const int h = 20;
  const std::size_t pixelBytes = sizeof(vigra::RGBValue<T>);
  const std::size_t rowBytes = std::size_t(w) * pixelBytes, rowPages = rowBytes / std::size_t(page);
  ASSERT_GE(rowPages, 3u);
  // Covered rows hold pixels only on their inner pages; the first and last page of each row,
  // and every page of a bare row, are guarded.
  const int x0 = static_cast<int>((std::size_t(page) + pixelBytes - 1) / pixelBytes);
  const int x1 = static_cast<int>((rowBytes - std::size_t(page)) / pixelBytes);
  Spans spans(h, {0, 0});
  for (int y = 4; y < 15; ++y) spans[y] = {x0 + y, x1 - y};
  const auto img = paint<T>(w, h, spans, 11);

  void* mem = mmap(nullptr, rowBytes * h, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, mem);
  auto* pixels = static_cast<vigra::RGBValue<T>*>(mem);
  for (int y = 0; y < h; ++y)
    for (int x = spans[y].first; x < spans[y].second; ++x) pixels[std::size_t(y) * w + x] = img(x, y);
  auto* bytes = static_cast<char*>(mem);
  for (int y = 0; y < h; ++y) {
    char* row = bytes + std::size_t(y) * rowBytes;
    if (spans[y].first == spans[y].second) {
      ASSERT_EQ(0, mprotect(row, rowBytes, PROT_NONE));
    } else {
      ASSERT_EQ(0, mprotect(row, std::size_t(page), PROT_NONE));
      ASSERT_EQ(0, mprotect(row + rowBytes - std::size_t(page), std::size_t(page), PROT_NONE));
    }
  }
  const fs::path dir = testDir();
  for (const Writer& writer : {Writer{"JPEG", 90}, Writer{"BMP", 0}}) {
    SCOPED_TRACE(writer.name);
    const fs::path mine = dir / "guarded", theirs = dir / "plain";
    writeInSpans(writer, pixels, w, h, spans, mine);
    exportWhole(writer, img, theirs);
    EXPECT_TRUE(fileBytes(mine) == fileBytes(theirs));
  }
  munmap(mem, rowBytes * h);
}

TEST(SpanJpegWriterQuality, TheFileCarriesTheQualityAsked) {
  const fs::path dir = testDir();
  const Spans spans(8, {2, 30});
  const auto img = paint<vigra::UInt8>(32, 8, spans, 1);
  for (int quality : {1, 50, 95, 100}) {
    const fs::path out = dir / ("q" + std::to_string(quality) + ".jpg");
    kjblend::writeJpegInSpans(img.data(), 32, 8, spans, out.string(), quality);
    EXPECT_EQ(quality, jpeg_test::qualityOfFile(out.c_str()));
  }
}

TEST(SpanWriterErrors, BadRequestsThrowAndWriteNothing) {
  const fs::path dir = testDir();
  const Spans spans(4, {0, 4});
  const auto img = paint<vigra::UInt8>(4, 4, spans, 1);
  EXPECT_THROW(kjblend::writeJpegInSpans(img.data(), 4, 4, Spans(3, {0, 4}), (dir / "a.jpg").string(), 90),
               std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir / "a.jpg"));
  EXPECT_THROW(kjblend::writeJpegInSpans(img.data(), 4, 4, spans, (dir / "no" / "b.jpg").string(), 90),
               std::runtime_error);
  EXPECT_THROW(kjblend::writeBmpInSpans(img.data(), 4, 4, Spans(5, {0, 4}), (dir / "a.bmp").string()),
               std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir / "a.bmp"));
  EXPECT_ANY_THROW(kjblend::writeBmpInSpans(img.data(), 4, 4, spans, (dir / "no" / "b.bmp").string()));
  // Wider than the format allows: the encoder's own reason.
  const int wide = 70000;
  const Spans bare(1, {0, 0});
  try {
    kjblend::writeJpegInSpans<vigra::UInt8>(nullptr, wide, 1, bare, (dir / "c.jpg").string(), 90);
    ADD_FAILURE() << "a 70000-pixel row was written";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("JPEG")) << e.what();
  }
}

}  // namespace
