// TIFF files a user may bring that lie about themselves: strip tables that do not cover the
// image, sizes the file cannot hold. Each is refused by name before memory of the claimed size
// is taken; files with merely odd tags are read as every viewer reads them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <vigra/codec.hxx>

#include "tests/vigra_ext/tiff_bytes_fixture.h"
#include "tests/vigra_ext/tiff_test_util.h"
#include "vigra_ext/impex/SourceDecoder.h"

namespace {

using tiff_bytes::Entry;
using tiff_bytes::entry;

// Every row of the file, as the stitchers read it; the first band's samples, when 8-bit.
std::vector<int> readAll(vigra::Decoder& decoder) {
  std::vector<int> firstBand;
  for (unsigned y = 0; y < decoder.getHeight(); ++y) {
    decoder.nextScanline();
    if (decoder.getPixelType() != "UINT8") continue;
    const auto* row = static_cast<const std::uint8_t*>(decoder.currentScanlineOfBand(0));
    for (unsigned x = 0; x < decoder.getWidth(); ++x) firstBand.push_back(row[std::size_t(x) * decoder.getOffset()]);
  }
  return firstBand;
}

// What opening and reading the file says, in a child whose address space may grow by 256 MiB
// only: a reader that allocates what the file claims fails there instead of on this machine.
std::string outcomeWithBoundedMemory(const std::string& file) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t bound = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    struct rlimit limit {bound, bound};
    std::string said = "no address-space limit";
    if (::setrlimit(RLIMIT_AS, &limit) == 0) {
      try {
        const std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(file);
        readAll(*decoder);
        said = "read as good";
      } catch (const std::exception& e) {
        said = e.what();
      }
    }
    if (::write(out[1], said.data(), said.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return said;
}

// Grey 8-bit, w x h, every strip present.
std::vector<Entry> grey(std::uint32_t w, std::uint32_t h, std::uint32_t rowsPerStrip) {
  return tiff_bytes::greyImage(w, h, rowsPerStrip);
}

// 4 x 2 RGB in three planes of one strip each; the strips' offsets and lengths as given.
std::vector<Entry> planes(std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> counts) {
  return {{256, 4, {4}},       {257, 4, {2}}, {258, 3, {8, 8, 8}}, {259, 3, {1}},      {262, 3, {2}},
          {273, 4, offsets},   {277, 3, {3}}, {278, 4, {2}},       {279, 4, counts},   {284, 3, {2}}};
}

std::vector<Entry> with(std::vector<Entry> entries, std::uint16_t tag, std::vector<std::uint32_t> values) {
  entry(entries, tag).values = std::move(values);
  return entries;
}

std::vector<Entry> added(std::vector<Entry> entries, Entry more) {
  entries.push_back(std::move(more));
  return entries;
}

TEST(HostileTiff, ClaimsTheFileDoesNotHoldAreRefusedByName) {
  const std::uint32_t p = tiff_bytes::kPixelsAt;
  std::vector<Entry> fewStrips = grey(1, 100000, 1);
  entry(fewStrips, 273).values.resize(10);
  entry(fewStrips, 279).values.resize(10);
  const struct {
    const char* name;
    std::vector<Entry> entries;
    std::size_t pixelBytes;
    const char* said;
  } cases[] = {
      {"separate planes, one plane's strip of length 0", planes({p, p + 8, p + 16}, {8, 8, 0}), 24,
       "rows 0 to 1 of band 2 have no data"},
      {"separate planes, one plane's strip missing", planes({p, p + 8}, {8, 8}), 24,
       "rows 0 to 1 of band 2 have no data"},
      {"strip offsets for 10 of 100000 rows", fewStrips, 10, "rows 10 to 10 have no data"},
      {"a width of 2^32 - 1", with(grey(0xffffffffu, 1, 1), 279, {16}), 16,
       "more than the largest picture this program reads"},
      // libtiff takes the length of such a strip from the image's size, past the file's end.
      {"30000 x 30000 stored in 64 bytes", with(grey(30000, 30000, 30000), 279, {64}), 64,
       "cannot be read: the file ends before them"},
      {"30000 x 30000 deflated into 64 bytes", with(with(grey(30000, 30000, 30000), 279, {64}), 259, {8}), 64,
       "rows 0 to 29999 claim more pixels than the 64 bytes stored for them can hold"},
      {"a strip past the end of the file", grey(100, 100, 100), 50, "cannot be read: the file ends before them"},
      {"min-is-white real samples",
       added(with(with(with(grey(2, 2, 2), 262, {0}), 258, {32}), 279, {16}), {339, 3, {3}}), 16,
       "min-is-white TIFF files of signed or real samples cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = tiff_test::tempFile(std::string("hostile ") + c.name + ".tif");
    tiff_bytes::write(file, tiff_bytes::build(c.entries, std::string(c.pixelBytes, '\x40')));
    const std::string said = outcomeWithBoundedMemory(file);
    if (said == "no address-space limit") GTEST_SKIP() << said;
    EXPECT_NE(std::string::npos, said.find(file)) << said;
    EXPECT_NE(std::string::npos, said.find(c.said)) << said;
  }
}

// libtiff reports a tag of a type it does not know as an error and reads on without it.
TEST(HostileTiff, AnUnknownTagOfAnUndefinedTypeIsSkipped) {
  const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08";
  for (std::uint16_t type : {0, 14, 19}) {
    SCOPED_TRACE(type);
    const std::string file = tiff_test::tempFile("unknown tag of type " + std::to_string(type) + ".tif");
    tiff_bytes::write(file, tiff_bytes::build(added(grey(4, 2, 2), {40000, type, {7}}), pixels));
    const std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(file);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}), readAll(*decoder));
  }
}

// Min-is-white grey is read as the toolkit shows it: white high; an alpha keeps its sense.
TEST(HostileTiff, MinIsWhiteGreyReadsWhiteHigh) {
  const std::string file = tiff_test::tempFile("min-is-white with alpha.tif");
  std::vector<Entry> entries = with(with(with(grey(2, 1, 1), 262, {0}), 277, {2}), 258, {8, 8});
  entries = added(with(entries, 279, {4}), {338, 3, {2}});
  tiff_bytes::write(file, tiff_bytes::build(entries, std::string("\x10\xff\xf0\x80", 4)));
  const std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(file);
  ASSERT_EQ(1u, decoder->getNumExtraBands());
  decoder->nextScanline();
  const auto* grey = static_cast<const std::uint8_t*>(decoder->currentScanlineOfBand(0));
  const auto* alpha = static_cast<const std::uint8_t*>(decoder->currentScanlineOfBand(1));
  EXPECT_EQ(239, grey[0]);
  EXPECT_EQ(15, grey[2]);
  EXPECT_EQ(255, alpha[0]);
  EXPECT_EQ(128, alpha[2]);
}

// A layer placed near the end of the int range: position plus width passes it, and such a
// canvas does not hold the layer.
TEST(HostileTiff, ACanvasIsNotReportedWherePositionPlusWidthPassesTheIntRange) {
  const std::string file = tiff_test::tempFile("placed at the end of the int range.tif");
  std::vector<Entry> entries = grey(200, 1, 1);
  entries.insert(entries.end(), {{282, 5, {1, 1}}, {283, 5, {1, 1}}, {286, 5, {2147483520u, 1}},
                                 {287, 5, {0, 1}}, {33300, 4, {2147483647u}}, {33301, 4, {1}}});
  tiff_bytes::write(file, tiff_bytes::build(entries, std::string(200, '\x20')));
  const std::unique_ptr<vigra::Decoder> decoder = vigra_ext::openSourceDecoder(file);
  EXPECT_EQ(vigra::Diff2D(2147483520, 0), decoder->getPosition());
  EXPECT_EQ(vigra::Size2D(), decoder->getCanvasSize());
}

}  // namespace
