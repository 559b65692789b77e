// The graphics-card road through a recording executor: codes, addresses, sizes, texts and
// taps for each pixel type and alpha variant, the answer passed back, the progress stack, and
// rows of disk-cached images that stay in memory while the executor runs.
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vigra_ext/cached_file_image_test_fixture.h"
#include "vigra_ext/gpu/RemapGpuInstances.h"

namespace {

using namespace vigra_ext;

// One recorded executor invocation. Only addresses are kept, not pixels, so a buffer may be read
// through them only while its image still holds that row in memory.
struct Call {
  std::string coordXformGlsl, interpolatorGlsl, photometricGlsl;
  int interpolatorSize;
  std::vector<double> invLut, destLut;
  vigra::Diff2D srcSize, destUpperLeft, destSize;
  const void* srcBuffer;
  const void* srcAlphaBuffer;
  void* destBuffer;
  void* destAlphaBuffer;
  GlFormatCode src[4], dest[4], srcAlphaGlType, destAlphaGlType;
  bool wrapAround;
};

// The recording executor is a plain function and can capture nothing, so its record and its
// settings live at namespace scope. SetUp puts them back to a known state before each test.
std::vector<Call> calls;
bool answer = false;
bool throwInside = false;
// Optional hook that runs while the executor is active; an empty one is skipped.
std::function<void(const Call&)> inside;

// Stands in for the graphics card: it notes its arguments and touches no pixel itself, so any
// change in a destination comes from elsewhere.
bool recordingExecutor(const std::string& coord, const std::string& interp, int taps, const std::string& photo,
                       const std::vector<double>& invLut, const std::vector<double>& destLut, vigra::Diff2D srcSize,
                       const void* srcBuffer, GlFormatCode s0, GlFormatCode s1, GlFormatCode s2, GlFormatCode s3,
                       const void* srcAlpha, GlFormatCode srcAlphaType, vigra::Diff2D destUpperLeft,
                       vigra::Diff2D destSize, void* destBuffer, GlFormatCode d0, GlFormatCode d1, GlFormatCode d2,
                       GlFormatCode d3, void* destAlpha, GlFormatCode destAlphaType, bool wrap) {
  // The initialisers follow the member order of Call, not the parameter order: the photometric
  // text comes before the taps, and the destination corner and size before the buffers.
  calls.push_back(Call{coord, interp, photo, taps, invLut, destLut, srcSize, destUpperLeft, destSize, srcBuffer,
                       srcAlpha, destBuffer, destAlpha, {s0, s1, s2, s3}, {d0, d1, d2, d3}, srcAlphaType,
                       destAlphaType, wrap});
  // The record is stored before the hook and the throw, so a failing call is counted too.
  if (inside) inside(calls.back());
  if (throwInside) throw std::runtime_error("executor failed on purpose");
  return answer;
}

class RemapGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    answer = false;
    throwInside = false;
    inside = nullptr;
    // The setter hands back the executor it replaces, which TearDown needs.
    previous_ = setGpuRemapExecutor(recordingExecutor);
  }
  void TearDown() override {
    // Also undoes a test that installed another executor itself. The hook is dropped because it
    // may hold references to locals of the finished test body.
    setGpuRemapExecutor(previous_);
    inside = nullptr;
  }
  GpuRemapExecutor previous_ = nullptr;
};

ZerivBase::SrcPanoImage photo(int w, int h) {
  ZerivBase::SrcPanoImage img;
  img.setSize(vigra::Size2D(w, h));
  img.setProjection(4);
  img.setHFOV(90);
  img.setResponseType(1);
  return img;
}

// Destination images are windows into this 80 x 40 panorama: a 12 x 6 image at offset (7, 3)
// stands for columns 7 to 18 and rows 3 to 8.
ZerivBase::PanoramaOptions panorama() {
  ZerivBase::PanoramaOptions o;
  o.setProjection(2);
  o.setHorizontalFov(360, false);
  o.setWidth(80, false);
  o.setHeight(40);
  return o;
}

// Expected values in the order in which the executor receives its format codes, for source and
// destination alike.
struct Codes {
  int internal, transfer, format, type;
};

// Both in-memory variants of one pixel type through the selectors.
template <class P>
void checkMemory(const char* name, Codes expected) {
  SCOPED_TRACE(name);
  using Channel = typename remap_types::Channel<P>::type;
  vigra::BasicImage<P> src(20, 10), dest(12, 6);
  vigra::BasicImage<unsigned char> srcAlpha(20, 10), destAlpha(12, 6);
  ZerivBase::PTools::Transform t;
  t.initPanoToImage(photo(20, 10), panorama());
  ZerivBase::Photometric::InvResponseTransform<Channel, double> photometric(photo(20, 10));
  AppBase::DummyMultiProgressDisplay progress;
  const vigra::Diff2D offset(7, 3);
  const vigra::BasicImage<P>& csrc = src;
  const vigra::BasicImage<unsigned char>& calpha = srcAlpha;
  // SetUp runs once per test, but this helper runs once per pixel type, so older records must go
  // before calls[0] and calls[1] are read.
  calls.clear();
  answer = true;
  // The source region starts inside the image, which shows whether the address and the size both
  // follow the corner. Kernel 5 here and kernel 6 below both have two taps, so the shared checks
  // can expect 2.
  EXPECT_TRUE(remapImageAlphaGpuWithInterpolator(csrc.upperLeft() + vigra::Diff2D(5, 3), csrc.lowerRight(),
                                                 csrc.accessor(), calpha.upperLeft() + vigra::Diff2D(5, 3),
                                                 calpha.accessor(), dest.upperLeft(), dest.lowerRight(),
                                                 dest.accessor(), destAlpha.upperLeft(), destAlpha.accessor(), offset,
                                                 t, photometric, true, 5, progress));
  // The opposite answer, so that a selector returning a constant would fail one of the two calls.
  answer = false;
  EXPECT_FALSE(remapImageGpuWithInterpolator(csrc.upperLeft(), csrc.lowerRight(), csrc.accessor(), dest.upperLeft(),
                                             dest.lowerRight(), dest.accessor(), destAlpha.upperLeft(),
                                             destAlpha.accessor(), offset, t, photometric, false, 6, progress));
  ASSERT_EQ(2u, calls.size());
  for (const Call& c : calls) {
    EXPECT_EQ(expected.internal, c.src[0]);
    EXPECT_EQ(expected.transfer, c.src[1]);
    EXPECT_EQ(expected.format, c.src[2]);
    EXPECT_EQ(expected.type, c.src[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.src[i], c.dest[i]);
    EXPECT_EQ(1, c.destAlphaGlType);
    EXPECT_EQ(vigra::Diff2D(7, 3), c.destUpperLeft);
    EXPECT_EQ(vigra::Diff2D(12, 6), c.destSize);
    // The panorama offset travels only as destUpperLeft; the buffer address stays at the image's
    // own first pixel.
    EXPECT_EQ(static_cast<void*>(&dest(0, 0)), c.destBuffer);
    EXPECT_EQ(static_cast<void*>(&destAlpha(0, 0)), c.destAlphaBuffer);
    EXPECT_EQ(2, c.interpolatorSize);
  }
  // With alpha: the region's corner, row start + x pixels; its alpha one byte a pixel.
  const Call& a = calls[0];
  // The region from (5, 3) to the end of the 20 x 10 image: 20 - 5 = 15 columns and 10 - 3 = 7
  // rows.
  EXPECT_EQ(vigra::Diff2D(15, 7), a.srcSize);
  // Measured in bytes from the start of row 3, so the step depends on the pixel size: an RGB
  // double pixel of 24 bytes gives 5 * 24 = 120.
  EXPECT_EQ(5 * static_cast<long>(sizeof(P)),
            static_cast<const char*>(a.srcBuffer) - reinterpret_cast<const char*>(&src(0, 3)));
  EXPECT_EQ(5, static_cast<const unsigned char*>(a.srcAlphaBuffer) - &srcAlpha(0, 3));
  EXPECT_EQ(1, a.srcAlphaGlType);
  EXPECT_TRUE(a.wrapAround);
  const Call& plain = calls[1];
  // Without a source alpha the executor gets a null address and type code 0, not the code 1 of a
  // real mask.
  EXPECT_EQ(nullptr, plain.srcAlphaBuffer);
  EXPECT_EQ(0, plain.srcAlphaGlType);
  EXPECT_EQ(static_cast<const void*>(&src(0, 0)), plain.srcBuffer);
  EXPECT_EQ(vigra::Diff2D(20, 10), plain.srcSize);
  EXPECT_FALSE(plain.wrapAround);
  // Position 0 means the text must begin with this line; the photometric line below may stand
  // anywhere in its text.
  EXPECT_EQ(0u, plain.coordXformGlsl.find("    vec2 src = gl_TexCoord[0].st;\n"));
  EXPECT_NE(std::string::npos, plain.photometricGlsl.find("    // pixelMax = "));
}

// The format code separates grey (19) from RGB (20), and the type code follows the channel. Double
// channels share all their codes with float. RGB of 8 bits is checked in the disk-cached test
// below.
TEST_F(RemapGpu, CodesAddressesAndSizesPerPixelType) {
  checkMemory<unsigned char>("grey u8", {10, 16, 19, 1});
  checkMemory<short>("grey i16", {11, 17, 19, 2});
  checkMemory<unsigned short>("grey u16", {11, 17, 19, 3});
  checkMemory<int>("grey i32", {12, 18, 19, 4});
  checkMemory<unsigned int>("grey u32", {12, 18, 19, 5});
  checkMemory<float>("grey float", {12, 18, 19, 6});
  checkMemory<double>("grey double", {12, 18, 19, 6});
  checkMemory<vigra::RGBValue<int>>("RGB i32", {9, 15, 20, 4});
  checkMemory<vigra::RGBValue<unsigned int>>("RGB u32", {9, 15, 20, 5});
  checkMemory<vigra::RGBValue<float>>("RGB float", {9, 15, 20, 6});
  checkMemory<vigra::RGBValue<double>>("RGB double", {9, 15, 20, 6});
}

// A small grey remap without source alpha. The destinations are filled with -3 and 9, so a test
// can tell whether anything wrote to them.
struct GreyFixture {
  vigra::BasicImage<short> src{8, 8};
  vigra::BasicImage<short> dest{8, 8};
  vigra::BasicImage<unsigned char> destAlpha{8, 8};
  ZerivBase::PTools::Transform t;
  ZerivBase::Photometric::InvResponseTransform<short, double> photometric{photo(8, 8)};
  GreyFixture() {
    t.initPanoToImage(photo(8, 8), panorama());
    dest.init(-3);
    destAlpha.init(9);
  }
  // Passes the kernel index on unchecked, so that tests can also try invalid ones, and returns
  // what the selector returns.
  bool run(int interpolator, AppBase::MultiProgressDisplay& progress) {
    const vigra::BasicImage<short>& c = src;
    return remapImageGpuWithInterpolator(c.upperLeft(), c.lowerRight(), c.accessor(), dest.upperLeft(),
                                         dest.lowerRight(), dest.accessor(), destAlpha.upperLeft(),
                                         destAlpha.accessor(), vigra::Diff2D(0, 0), t, photometric, false,
                                         interpolator, progress);
  }
};

TEST_F(RemapGpu, SelectorIndicesChooseTheKernel) {
  const int taps[] = {4, 4, 6, 8, 8, 2, 2, 32};
  GreyFixture f;
  AppBase::DummyMultiProgressDisplay progress;
  for (int index = 0; index < 8; ++index) {
    calls.clear();
    f.run(index, progress);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(taps[index], calls[0].interpolatorSize) << index;
    // Only the type of the kernel object matters here. Its text is generated separately and must
    // match the recorded one exactly, which tells apart kernels with equal taps, such as 0 and 1.
    const std::string text = withKernel(index, [](auto kernel) {
      std::ostringstream os = zeriv_utils::makeGlslStream();
      writeKernelGlsl<decltype(kernel)>(os);
      return os.str();
    });
    EXPECT_EQ(text, calls[0].interpolatorGlsl) << index;
  }
  calls.clear();
  // One past the last index, a large one and a negative one. Each must throw before the executor
  // is reached and leave neither a task on the stack nor a changed pixel.
  for (int bad : {8, 255, -1}) {
    EXPECT_THROW(f.run(bad, progress), std::invalid_argument) << bad;
    EXPECT_TRUE(progress.taskStack().empty());
  }
  EXPECT_TRUE(calls.empty());
  for (short v : f.dest) EXPECT_EQ(-3, v);
  for (unsigned char v : f.destAlpha) EXPECT_EQ(9, v);
}

TEST_F(RemapGpu, ProgressStackIsRestoredOnEveryPath) {
  GreyFixture f;
  AppBase::DummyMultiProgressDisplay progress;
  // An outer task makes the check stricter: the remap must remove its own entry only, going from
  // depth 1 to 2 and back to 1, rather than empty the stack.
  progress.pushTask(AppBase::ProgressTask("Stitching", "", 1.0, 0.0));
  std::size_t depthInside = 0;
  inside = [&](const Call&) {
    depthInside = progress.taskStack().size();
    EXPECT_EQ("Remapping", progress.taskStack().back().shortMessage);
  };
  answer = true;
  EXPECT_TRUE(f.run(0, progress));
  EXPECT_EQ(2u, depthInside);
  EXPECT_EQ(1u, progress.taskStack().size());
  // The exception leaves from inside the executor, while the "Remapping" task is still on the
  // stack.
  throwInside = true;
  EXPECT_THROW(f.run(0, progress), std::runtime_error);
  EXPECT_EQ(1u, progress.taskStack().size());
  EXPECT_EQ("Stitching", progress.taskStack().back().shortMessage);
}

TEST_F(RemapGpu, BuiltInExecutorSaysNoRemapWasDone) {
  // Null selects the built-in executor. It must answer false and leave the destination as it was,
  // so a caller can tell that the pixels are still to be computed.
  setGpuRemapExecutor(nullptr);
  GreyFixture f;
  AppBase::DummyMultiProgressDisplay progress;
  EXPECT_FALSE(f.run(5, progress));
  for (short v : f.dest) EXPECT_EQ(-3, v);
  EXPECT_TRUE(progress.taskStack().empty());
}

// Disk-cached RGB: the addresses handed over read their upper-left pixels inside the
// executor, also when the cache holds one block per image.
TEST_F(RemapGpu, CachedRowsStayInMemoryDuringTheCall) {
  using RGB8 = vigra::RGBValue<unsigned char>;
  for (const std::int64_t budget : {std::int64_t(256) * cache_test::Director::kBlockSize,
                                    std::int64_t(4) * cache_test::Director::kBlockSize}) {
    SCOPED_TRACE(budget);
    cache_test::director().reset();
    cache_test::director().setAllocation(budget);
    {
      vigra::CachedFileImage<RGB8> src(1024, 1500), dest(1024, 1200);
      vigra::CachedFileImage<unsigned char> srcAlpha(1024, 1500), destAlpha(1024, 1200);
      // Markers on every 50th row. The moduli share no factor with 50, so within an image each
      // marked row has its own value and a wrong row would show. The remap below starts at source
      // row 700 and destination row 600, both marked.
      for (int y = 0; y < 1500; y += 50) {
        *(src.upperLeft() + vigra::Diff2D(3, y)) = RGB8(y % 251, 7, 11);
        *(srcAlpha.upperLeft() + vigra::Diff2D(3, y)) = static_cast<unsigned char>(y % 253);
      }
      for (int y = 0; y < 1200; y += 50) {
        *(dest.upperLeft() + vigra::Diff2D(9, y)) = RGB8(1, y % 249, 2);
        *(destAlpha.upperLeft() + vigra::Diff2D(9, y)) = static_cast<unsigned char>(y % 247);
      }
      ZerivBase::PTools::Transform t;
      t.initPanoToImage(photo(1024, 1500), panorama());
      ZerivBase::Photometric::InvResponseTransform<unsigned char, double> photometric(photo(1024, 1500));
      AppBase::DummyMultiProgressDisplay progress;
      int checked = 0;
      // The addresses are read here, during the call, because rows may leave memory once it
      // returns. Expected are 700 % 251 = 198, 700 % 253 = 194, 600 % 249 = 102 and 600 % 247 =
      // 106.
      inside = [&](const Call& c) {
        EXPECT_EQ(RGB8(700 % 251, 7, 11), *static_cast<const RGB8*>(c.srcBuffer));
        EXPECT_EQ(700 % 253, *static_cast<const unsigned char*>(c.srcAlphaBuffer));
        EXPECT_EQ(RGB8(1, 600 % 249, 2), *static_cast<const RGB8*>(c.destBuffer));
        EXPECT_EQ(600 % 247, *static_cast<const unsigned char*>(c.destAlphaBuffer));
        EXPECT_EQ(7, c.src[0]);
        EXPECT_EQ(13, c.src[1]);
        EXPECT_EQ(20, c.src[2]);
        EXPECT_EQ(1, c.src[3]);
        ++checked;
      };
      const auto& csrc = src;
      const auto& calpha = srcAlpha;
      remapImageAlphaGpuWithInterpolator(csrc.upperLeft() + vigra::Diff2D(3, 700), csrc.lowerRight(),
                                         csrc.accessor(), calpha.upperLeft() + vigra::Diff2D(3, 700),
                                         calpha.accessor(), dest.upperLeft() + vigra::Diff2D(9, 600),
                                         dest.lowerRight(), dest.accessor(),
                                         destAlpha.upperLeft() + vigra::Diff2D(9, 600), destAlpha.accessor(),
                                         vigra::Diff2D(0, 0), t, photometric, false, 0, progress);
      // Proves that the hook ran; otherwise its expectations would pass unseen.
      EXPECT_EQ(1, checked);
      ASSERT_EQ(1u, calls.size());
      // From (3, 700) to the end of 1024 x 1500: 1021 columns and 800 rows.
      EXPECT_EQ(vigra::Diff2D(1021, 800), calls[0].srcSize);
      // The next budget runs within the same test and again expects exactly one record.
      calls.clear();
    }
    cache_test::director().reset();
  }
}

}  // namespace
