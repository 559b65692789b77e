// Layers that do not hold what a blend can read: refused with the layer named, or, for samples
// that are no numbers a blend can carry, kept to their own pixel.
#include "kjblend/kjblendmain.h"

#include "platform/run_temp_dir.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <vigra/impex.hxx>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = 200, H = 316;

class HostileLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = platform::runTempDir() / ("hostile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // 0 on a refusal, with kjblendlasterror() telling why.
  int blend(const std::vector<std::string>& layers, const fs::path& out) {
    std::vector<const char*> argv;
    for (const auto& n : layers) argv.push_back(n.c_str());
    return kjblendmain(1, out.c_str(), argv.data(), static_cast<int>(argv.size()), 0, 70, 100, nullptr, 500);
  }

  // A layer of samples T covering columns [x0, x1) with the value v (alpha opaque there).
  template <class T>
  std::string layer(const std::string& name, int x0, int x1, T v) {
    const T opaque = std::is_floating_point<T>::value ? T(1) : std::numeric_limits<T>::max();
    vigra::BasicImage<vigra::RGBValue<T>> rgb(W, H, vigra::RGBValue<T>(T(0)));
    vigra::BasicImage<T> alpha(W, H, T(0));
    for (int y = 0; y < H; ++y)
      for (int x = x0; x < x1; ++x) {
        rgb(x, y) = vigra::RGBValue<T>(v);
        alpha(x, y) = opaque;
      }
    const std::string path = (dir / name).string();
    vigra::ImageExportInfo info(path.c_str());
    info.setCompression("NONE");
    vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), info);
    return path;
  }

  fs::path dir;
};

// The file with the tag's directory entry made one that libtiff passes over, as if the writer
// had left the tag out.
void dropTag(const std::string& path, std::uint16_t tag) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  char head[8];
  f.read(head, 8);
  ASSERT_TRUE(head[0] == 'I' && head[1] == 'I') << "a little-endian classic TIFF";
  const auto u16 = [](const unsigned char* b) { return std::uint16_t(b[0] | b[1] << 8); };
  const std::uint32_t ifd = std::uint32_t(std::uint8_t(head[4])) | std::uint32_t(std::uint8_t(head[5])) << 8 |
                            std::uint32_t(std::uint8_t(head[6])) << 16 | std::uint32_t(std::uint8_t(head[7])) << 24;
  unsigned char count[2];
  f.seekg(ifd);
  f.read(reinterpret_cast<char*>(count), 2);
  for (unsigned i = 0; i < u16(count); ++i) {
    unsigned char entry[12];
    const std::streamoff at = std::streamoff(ifd) + 2 + 12 * std::streamoff(i);
    f.seekg(at);
    f.read(reinterpret_cast<char*>(entry), 12);
    if (u16(entry) != tag) continue;
    // OSubfileType (255), which sorts before every tag here, with a count libtiff ignores.
    const unsigned char ignored[4] = {0xFF, 0x00, 0x03, 0x00};
    f.seekp(at);
    f.write(reinterpret_cast<const char*>(ignored), 4);
    return;
  }
  FAIL() << "no tag " << tag << " in " << path;
}

TEST_F(HostileLayers, EachIsRefusedByName) {
  const std::string eight = layer<vigra::UInt8>("eight.tif", 0, 120, 100);
  const std::string sixteen = layer<vigra::UInt16>("sixteen.tif", 80, 200, 50000);
  const std::string real = layer<float>("real.tif", 80, 200, 0.5f);
  const std::string noBits = layer<vigra::UInt8>("no-bits.tif", 80, 200, 200);
  dropTag(noBits, TIFFTAG_BITSPERSAMPLE);
  struct Case {
    const char* name;
    std::vector<std::string> layers;
    std::string named;                 // the layer the error names
    std::vector<std::string> reasons;  // in the error too
  } cases[] = {
      {"an RGBA layer without BitsPerSample", {eight, noBits}, noBits, {"BitsPerSample"}},
      {"the same as the first layer", {noBits, eight}, noBits, {"BitsPerSample"}},
      {"a 16-bit layer in an 8-bit blend", {eight, sixteen}, sixteen, {"UINT16", "UINT8"}},
      {"an 8-bit layer in a 16-bit blend", {sixteen, eight}, eight, {"UINT8", "UINT16"}},
      {"a real layer in an 8-bit blend", {eight, real}, real, {"FLOAT", "UINT8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / "out.tif";
    EXPECT_EQ(0, blend(c.layers, out));
    EXPECT_FALSE(fs::exists(out));
    const std::string error = kjblendlasterror();
    EXPECT_NE(std::string::npos, error.find(c.named)) << error;
    for (const std::string& reason : c.reasons) EXPECT_NE(std::string::npos, error.find(reason)) << error;
  }
}

// One sample that is no number, or one so large that the blend's sums leave the range of real
// numbers, in an overlap and where its layer alone covers: the panorama has no sample that is
// not a number and none beyond what the layers hold; that one pixel is left to the other layer
// or left empty.
TEST_F(HostileLayers, SamplesThatAreNoNumbersStayInTheirPixel) {
  const std::string left = layer<float>("left.tif", 0, 120, 0.25f);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    float value;
  } cases[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()}, {"+Inf", inf}, {"-Inf", -inf},
               {"3e38", 3e38f},
               {"-3e38", -3e38f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string right = layer<float>("right.tif", 80, 200, 0.75f);
    {
      // The one sample replaced in place: red of (100, 150), in the overlap, and green of
      // (150, 150), covered by this layer alone.
      vigra::ImageImportInfo info(right.c_str());
      vigra::FRGBImage rgb(info.size());
      vigra::FImage alpha(info.size());
      vigra::importImageAlpha(info, destImage(rgb), destImage(alpha));
      rgb(100, 150).red() = c.value;
      rgb(150, 150).green() = c.value;
      vigra::ImageExportInfo out(right.c_str());
      out.setCompression("NONE");
      vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), out);
    }
    const fs::path out = dir / "out.tif";
    ASSERT_NE(0, blend({left, right}, out)) << kjblendlasterror();
    vigra::ImageImportInfo info(out.c_str());
    vigra::FRGBImage rgb(info.size());
    vigra::FImage alpha(info.size());
    vigra::importImageAlpha(info, destImage(rgb), destImage(alpha));
    int outside = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (alpha(x, y) == 0) continue;
        for (int b = 0; b < 3; ++b)
          if (!(rgb(x, y)[b] >= 0.25f - 1e-4f && rgb(x, y)[b] <= 0.75f + 1e-4f)) ++outside;
      }
    EXPECT_EQ(0, outside) << "samples that are no number or beyond the layers' values";
    EXPECT_NE(0.f, alpha(100, 150)) << "the other layer covers it";
    EXPECT_EQ(0.f, alpha(150, 150)) << "no layer has a number for it";
    EXPECT_NE(0.f, alpha(151, 150));
    EXPECT_NE(0.f, alpha(150, 151));
  }
}

}  // namespace
