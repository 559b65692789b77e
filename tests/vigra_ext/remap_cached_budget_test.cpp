// Disk-cached remaps under a block budget far too small for the images: the rows the loop
// and its sampler hold stay pinned, so the result is the one of an ample budget, also with
// several stripes reading and writing the same images at once.
#include <gtest/gtest.h>

#include <vector>

#include "tests/vigra_ext/cached_file_image_test_fixture.h"
#include "tests/vigra_ext/remap_test_support.h"

namespace {

using namespace remap_test;
using RGB8 = vigra::RGBValue<unsigned char>;

class RemapCachedBudget : public cache_test::CacheTest {
 protected:
  // 3000 x 260 RGB 8-bit: 128 rows per block, three blocks per image.
  struct Result {
    std::vector<RGB8> pixels;
    std::vector<unsigned char> alpha;
  };
  // All four images on disk: source, its alpha, destination and destination alpha.
  static Result remap(int threads = 1) {
    ThreadCountScope scope(threads);
    vigra::CachedFileImage<RGB8> src(3000, 260), dest(3000, 260);
    vigra::CachedFileImage<unsigned char> mask(3000, 260), alpha(3000, 260);
    for (int y = 0; y < 260; ++y) {
      RGB8* row = src.fetchRowForWriting(y);
      unsigned char* m = mask.fetchRowForWriting(y);
      for (int x = 0; x < 3000; ++x) {
        row[x] = rgbPatternPixel<unsigned char>(x, y);
        m[x] = static_cast<unsigned char>((x + y) % 7 ? 255 : 0);
      }
    }
    FakeAffineTransform t;
    t.scale = 0.97;  // a window of rows around each destination row, moving down the source
    t.shiftY = 3.5;
    IdentityPhotometric pt;
    AppBase::DummyMultiProgressDisplay display;
    const vigra::CachedFileImage<RGB8>& csrc = src;
    const vigra::CachedFileImage<unsigned char>& cmask = mask;
    vigra_ext::remapImageAlphaWithInterpolator(
        csrc.upperLeft(), csrc.lowerRight(), csrc.accessor(), cmask.upperLeft(), cmask.accessor(),
        dest.upperLeft(), dest.lowerRight(), dest.accessor(), alpha.upperLeft(), alpha.accessor(),
        vigra::Diff2D(0, 0), t, pt, false, kBilin, display);
    Result r;
    for (int y = 0; y < 260; ++y) {
      const RGB8* row = dest.fetchRow(y);
      const unsigned char* a = alpha.fetchRow(y);
      r.pixels.insert(r.pixels.end(), row, row + 3000);
      r.alpha.insert(r.alpha.end(), a, a + 3000);
    }
    return r;
  }
};

TEST_F(RemapCachedBudget, AHandfulOfBlocksGivesTheResultOfAnAmpleBudget) {
  // Source 3 blocks, destination 3, mask and alpha 1 each: 8 blocks wanted, 5 given.
  cache_test::director().reset();
  setBudget(64);
  const Result ample = remap();
  cache_test::director().reset();
  setBudget(5);
  const std::uint64_t missesBefore = cache_test::director().cacheMisses();
  const Result tight = remap();
  // More misses than the 8 first loads: blocks were given up and brought back.
  EXPECT_GT(cache_test::director().cacheMisses() - missesBefore, 8u);
  EXPECT_TRUE(ample.pixels == tight.pixels);
  EXPECT_TRUE(ample.alpha == tight.alpha);
  for (int threads : {2, 3, 8}) {
    cache_test::director().reset();
    setBudget(5);
    const Result striped = remap(threads);
    EXPECT_TRUE(ample.pixels == striped.pixels) << threads;
    EXPECT_TRUE(ample.alpha == striped.alpha) << threads;
  }
}

}  // namespace
