// Interpolators over disk-backed block-cached RGB images: the same pixels in a
// vigra::BasicImage and in a vigra::CachedFileImage give bit-identical samples, for every
// kernel, channel type and mask kind, with the whole image in memory and with a budget so
// tight that blocks go to the swap file and come back during sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/rgbvalue.hxx>

#include "platform/swap_file.h"
#include "tests/vigra_ext/interp_test_support.h"
#include "vigra_ext/CachedFileImage.h"
#include "vigra_ext/interpolators/CachedInterpolators.h"

namespace vigra_ext {
namespace {

using namespace vigra_ext::test;
using Director = vigra::CachedFileImageDirector;
using Mask = vigra::BasicImage<unsigned char>;
template <class C>
using Rgb = vigra::RGBValue<C>;

// Resizes dst to the source's size and fills it row by row. The handle from pinRowForWriting lives
// for one loop pass, so the copy holds no more than one at a time, even when TightBudget grants
// two blocks.
template <class P>
void copyInto(vigra::CachedFileImage<P>& dst, const vigra::BasicImage<P>& src) {
  dst.resize(src.width(), src.height());
  for (int y = 0; y < src.height(); ++y) {
    auto row = dst.pinRowForWriting(y);
    for (int x = 0; x < src.width(); ++x) row[x] = src(x, y);
  }
}

// ---------------------------------------------------------------------------------------
// The Parts' worked cases, run over both containers.

template <class C>
struct RowCase {
  const char* name;
  int kernel;
  double dx;
  std::vector<Rgb<C>> taps;  // columns ix - 1 .. ix + 2 of row iy (row iy + 1 .. gets zeros)
  // One value per tap, in the order of taps. runRowCases reads indices 0 to 3 of both vectors, so
  // each needs four entries; the rest of the mask is 255.
  std::vector<unsigned char> mask;
  std::optional<std::pair<Rgb<C>, int>> expected;
};

// A 16 x 16 image, zero but for the four taps on row 8 at columns 7..10, sampled at
// (8 + dx, 8): the interior path.
template <class C>
void runRowCases(const std::vector<RowCase<C>>& cases) {
  for (const RowCase<C>& c : cases) {
    SCOPED_TRACE(c.name);
    // The cubic taps are columns and rows 7 to 10, well away from the edges of 16. The position's
    // y is whole, so row 8 has weight 1 and the other rows weight 0: their zeros and their 255
    // masks leave the result alone.
    vigra::BasicImage<Rgb<C>> mem(16, 16, Rgb<C>(0, 0, 0));
    Mask mask(16, 16, 255);
    for (int i = 0; i < 4; ++i) {
      mem(7 + i, 8) = c.taps[i];
      mask(7 + i, 8) = c.mask[i];
    }
    vigra::CachedFileImage<Rgb<C>> cached(16, 16);
    copyInto(cached, mem);
    vigra::CachedFileImage<unsigned char> cachedMask(16, 16);
    copyInto(cachedMask, mask);

    const auto a = sampleMasked(c.kernel, mem, mask, false, 8 + c.dx, 8.0);
    const auto b = sampleMasked(c.kernel, cached, mask, false, 8 + c.dx, 8.0);
    const auto d = sampleMasked(c.kernel, cached, cachedMask, false, 8 + c.dx, 8.0);
    for (const auto* got : {&a, &b, &d}) {
      ASSERT_EQ(got->has_value(), c.expected.has_value());
      if (!*got) continue;
      EXPECT_EQ((*got)->value, c.expected->first);
      EXPECT_EQ((*got)->mask, c.expected->second);
    }
  }
}

TEST(InterpCached, MaskedInteriorCases) {
  using R8 = Rgb<unsigned char>;
  const std::vector<R8> taps8 = {R8(0, 0, 0), R8(255, 100, 100), R8(255, 101, 101), R8(0, 0, 0)};
  runRowCases<unsigned char>({
      {"outer masked, renormalised", kCubic, 0.5, taps8, {0, 255, 128, 0}, {{R8(255, 101, 101), 192}}},
      {"all unmasked, not divided", kCubic, 0.5, taps8, {255, 255, 255, 255}, {{R8(255, 119, 119), 255}}},
      {"bilinear: only the 0.2 tap left", kBilin, 0.2, taps8, {0, 0, 255, 0}, std::nullopt},
      {"bilinear: mean of two", kBilin, 0.2, {R8(), R8(10, 20, 30), R8(40, 50, 60), R8()},
       {0, 200, 100, 0}, {{R8(16, 26, 36), 180}}},
      {"nearest: chosen tap masked", kNearest, 0.5, taps8, {255, 255, 0, 255}, std::nullopt},
  });
  using S = Rgb<short>;
  // 255 * 1.1875 = 302.8 fits a short and becomes 303, where the 8-bit case clamps. In the second
  // case the inner taps average to -100.5 and 0.5, giving -101 and 1.
  runRowCases<short>({
      {"int16 overshoot is not clamped below 32767", kCubic, 0.5,
       {S(0, 0, 0), S(255, 100, 100), S(255, 101, 101), S(0, 0, 0)}, {255, 255, 255, 255},
       {{S(303, 119, 119), 255}}},
      {"int16 halves away from zero", kCubic, 0.5,
       {S(), S(-100, -32768, 0), S(-101, -32768, 1), S()}, {0, 255, 255, 0}, {{S(-101, -32768, 1), 255}}},
  });
  using U = Rgb<unsigned short>;
  // Red sums to 65535 * 1.1875 = 77822.8 and green to 65535 * -0.1875 = -12287.8, one beyond each
  // end of the range. Mask 1 keeps a tap as fully as 255 would; only 0 takes it out.
  runRowCases<unsigned short>({
      {"uint16 clamps at both ends", kCubic, 0.5,
       {U(0, 65535, 0), U(65535, 0, 0), U(65535, 0, 0), U(0, 65535, 0)}, {1, 1, 1, 1},
       {{U(65535, 0, 0), 1}}},
  });
}

TEST(InterpCached, BorderWrapAndReach) {
  using R8 = Rgb<unsigned char>;
  vigra::BasicImage<R8> mem(8, 8);
  // Red and green name the pixel's column and row, so a wrong tap shows in the result; the largest
  // blue is 100 + 7 + 56 = 163 and fits a byte.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) mem(x, y) = R8(x, y, 100 + x + 8 * y);
  vigra::CachedFileImage<R8> cached(8, 8);
  copyInto(cached, mem);
  struct Case {
    const char* name;
    int kernel;
    bool wrap;
    double x, y;
    std::optional<R8> expected;
  };
  // With wrap, column -2 is 8 - 2 = 6 and column 10 is 10 - 8 = 2. Cubic reach ends exactly 2
  // pixels outside, so -2.0 still counts and -2.0000001 does not. Without wrap, the one tap of
  // -2.0 that lies inside, column 0, has weight 0, so nothing is left to divide by.
  const Case cases[] = {
      {"bilinear -1 wraps to the last column", kBilin, true, -1.0, 3.0, mem(7, 3)},
      {"bilinear -1 without wrap", kBilin, false, -1.0, 3.0, std::nullopt},
      {"cubic -2 wraps", kCubic, true, -2.0, 4.0, mem(6, 4)},
      {"cubic -2 without wrap", kCubic, false, -2.0, 4.0, std::nullopt},
      {"cubic beyond reach", kCubic, true, -2.0000001, 4.0, std::nullopt},
      {"cubic width + 2 wraps", kCubic, true, 10.0, 4.0, mem(2, 4)},
      {"cubic width + 2 without wrap", kCubic, false, 10.0, 4.0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(samplePlain(c.kernel, cached, c.wrap, c.x, c.y), c.expected);
    EXPECT_EQ(samplePlain(c.kernel, mem, c.wrap, c.x, c.y), c.expected);
  }
  // Masked border: the masked-out neighbour drops out entirely.
  Mask mask(8, 8, 255);
  mask(1, 3) = 0;
  const auto got = sampleMasked(kBilin, cached, mask, false, 0.5, 3.0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value, mem(0, 3));
  EXPECT_EQ(got->mask, 255);

  vigra::CachedFileImage<unsigned char> smallMask(8, 7);
  using Interp = MaskedImageInterpolator<vigra::CachedFileImage<R8>, CachedMask, interp_cubic>;
  EXPECT_THROW(Interp(vigra::srcImageRange(cached), vigra::srcImageRange(smallMask), false),
               vigra::PreconditionViolation);
}

// ---------------------------------------------------------------------------------------
// Parity over whole images.

constexpr int kWidth = 4096;
constexpr int kHeight = 300;

struct Position {
  double x, y;
};

// Mostly a top-to-bottom sweep as a remap makes it, then random jumps; edges, corners,
// bounds and not-a-number included.
std::vector<Position> positions() {
  std::mt19937 rng(5489);
  // The widest kernel reaches 16 pixels, so a margin of 20 leaves room for positions that each
  // kernel must refuse.
  std::uniform_real_distribution<double> ux(-20.0, kWidth + 20.0), uy(-20.0, kHeight + 20.0);
  std::uniform_real_distribution<double> near(-18.0, 18.0);
  std::vector<Position> sweep;
  for (int i = 0; i < 160; ++i) sweep.push_back({ux(rng), uy(rng)});
  for (int i = 0; i < 48; ++i) sweep.push_back({(i % 2 ? kWidth : 0) + near(rng), uy(rng)});
  for (int i = 0; i < 48; ++i) sweep.push_back({ux(rng), (i % 2 ? kHeight : 0) + near(rng)});
  // -16 and -4 are the exact reach of the 32-tap and 8-tap kernels. Subtracting e mirrors the
  // offset at the far edge: e = -4 gives x = 4100, 4 pixels past the width.
  for (double e : {-16.0, -4.0, -1.0, 0.0, 0.5}) {
    sweep.push_back({e, 150.0});
    sweep.push_back({kWidth - e, 150.25});
    sweep.push_back({2000.5, e});
    sweep.push_back({2000.25, kHeight - e});
  }
  // Sorting by row first makes neighbouring samples touch neighbouring rows. The not-a-number
  // entry is appended after the sort because comparisons with it would break the strict weak
  // ordering that std::sort requires.
  std::sort(sweep.begin(), sweep.end(),
            [](const Position& a, const Position& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
  for (int i = 0; i < 24; ++i) sweep.push_back({ux(rng), uy(rng)});
  sweep.push_back({std::numeric_limits<double>::quiet_NaN(), 10.0});
  return sweep;
}

template <class C>
vigra::BasicImage<Rgb<C>> randomImage(std::uint32_t seed) {
  std::mt19937 rng(seed);
  // Drawn as int because the standard does not allow the char types here, and int holds the limits
  // of the three channel types used.
  std::uniform_int_distribution<int> channel(std::numeric_limits<C>::min(), std::numeric_limits<C>::max());
  vigra::BasicImage<Rgb<C>> img(kWidth, kHeight);
  for (auto& p : img) p = Rgb<C>(C(channel(rng)), C(channel(rng)), C(channel(rng)));
  return img;
}

// A quarter of the pixels masked out, and a block that is masked out whole.
Mask randomMask() {
  std::mt19937 rng(77);
  // Of the 341 equally likely values, the 86 from -85 to 0 become mask 0: 86 / 341 is about 25
  // percent.
  std::uniform_int_distribution<int> value(-85, 255);
  Mask mask(kWidth, kHeight);
  for (auto& m : mask) m = static_cast<unsigned char>(std::max(0, value(rng)));
  for (int y = 100; y < 140; ++y)
    for (int x = 0; x < 60; ++x) mask(x, y) = 0;
  return mask;
}

// Both results start as the same sentinel and are compared even when sampling fails, so a sampler
// that returns false but has touched its output is caught, unless the other wrote the same bits.
template <class A, class B>
bool samePlain(const A& a, const B& b, const Position& p) {
  typename A::PixelType va = sentinel<typename A::PixelType>(), vb = va;
  const bool oa = a.sample(p.x, p.y, va), ob = b.sample(p.x, p.y, vb);
  return oa == ob && sameBits(va, vb);
}

template <class A, class B>
bool sameMasked(const A& a, const B& b, const Position& p) {
  typename A::PixelType va = sentinel<typename A::PixelType>(), vb = va;
  unsigned char ma = 0x5a, mb = 0x5a;
  const bool oa = a.sample(p.x, p.y, va, ma), ob = b.sample(p.x, p.y, vb, mb);
  return oa == ob && sameBits(va, vb) && ma == mb;
}

// Mismatches of the cached samplers against the in-memory ones, written to stderr.
template <class C>
int parityMismatches(const Mask& mask, const vigra::CachedFileImage<unsigned char>& cachedMask) {
  const auto mem = randomImage<C>(sizeof(C) * 1000 + std::numeric_limits<C>::is_signed);
  vigra::CachedFileImage<Rgb<C>> cached(kWidth, kHeight);
  copyInto(cached, mem);
  const std::vector<Position> where = positions();
  int bad = 0;
  for (int kernel = 0; kernel < kernelCount; ++kernel) {
    withKernel(kernel, [&](auto k) {
      using K = decltype(k);
      using MemImage = vigra::BasicImage<Rgb<C>>;
      using CacheImage = vigra::CachedFileImage<Rgb<C>>;
      for (bool wrap : {false, true}) {
        const ImageInterpolator<MemImage, K> plainMem(vigra::srcImageRange(mem), wrap);
        const ImageInterpolator<CacheImage, K> plainCache(vigra::srcImageRange(cached), wrap);
        const MaskedImageInterpolator<MemImage, Mask, K> maskedMem(
            vigra::srcImageRange(mem), vigra::srcImageRange(mask), wrap);
        const MaskedImageInterpolator<CacheImage, Mask, K> maskedCache(
            vigra::srcImageRange(cached), vigra::srcImageRange(mask), wrap);
        const MaskedImageInterpolator<CacheImage, CachedMask, K> bothCached(
            vigra::srcImageRange(cached), vigra::srcImageRange(cachedMask), wrap);
        for (const Position& p : where) {
          const bool ok[3] = {samePlain(plainMem, plainCache, p),
                              sameMasked(maskedMem, maskedCache, p),
                              sameMasked(maskedMem, bothCached, p)};
          for (int kind = 0; kind < 3; ++kind) {
            if (ok[kind]) continue;
            ++bad;
            std::fprintf(stderr, "mismatch: %zu-byte channels, kernel %d, mask kind %d, wrap %d, (%.17g, %.17g)\n",
                         sizeof(C), kernel, kind, int(wrap), p.x, p.y);
          }
        }
      }
    });
  }
  return bad;
}

// Under a tight budget: sampling leaves blocks clean, and a read of the swap file that fails
// surfaces from sample() as the cache's exception, with the result left as it was.
int swapInsWhileSampling() {
  using R8 = Rgb<unsigned char>;
  const auto mem = randomImage<unsigned char>(99);
  vigra::CachedFileImage<R8> cached(kWidth, kHeight);
  copyInto(cached, mem);
  vigra::CachedFileImage<R8> other(kWidth, kHeight);  // pushes the first image's rows out
  copyInto(other, mem);
  // Built first: making the corner iterators fetches row 0.
  const ImageInterpolator<vigra::CachedFileImage<R8>, interp_cubic> interp(
      vigra::srcImageRange(cached), false);
  // Sampling swaps blocks back in but never marks one modified.
  R8 v;
  for (int y = 0; y < kHeight; y += 7) interp.sample(1000.5, y + 0.5, v);
  for (int b : cached.residentBlocks()) {
    if (!cached.isBlockClean(b)) {
      std::fprintf(stderr, "sampling marked block %d modified\n", b);
      return 1;
    }
  }
  copyInto(other, mem);  // and out again

  const int rows = cached.rowsPerBlock();
  // The search takes the lowest block not in memory: a resident one would be sampled without
  // reading the file, and the hook below would not be put to the test. A block without a copy in
  // the file would be no use either, hence the check that follows.
  const auto resident = cached.residentBlocks();
  int block = 0;
  while (std::find(resident.begin(), resident.end(), block) != resident.end()) ++block;
  if (!cached.isBlockInFile(block)) {
    std::fprintf(stderr, "block %d of the first image was never written out\n", block);
    return 1;
  }

  platform::setSwapFaultHook([](platform::SwapOp op, std::uint64_t, std::size_t) {
    platform::SwapFault f;
    if (op == platform::SwapOp::Read) {
      f.action = platform::SwapFault::Action::Fail;
      f.error = EIO;
    }
    return f;
  });
  R8 result = sentinel<R8>();
  int bad = 0;
  try {
    // The middle of the block keeps the cubic taps inside it: with 8 rows per block and block 3, y
    // is 24 + 4 + 0.5 = 28.5 and the taps are rows 27 to 30 of 24 to 31.
    interp.sample(100.5, block * rows + rows / 2 + 0.5, result);
    std::fprintf(stderr, "a failed swap-in did not throw\n");
    bad = 1;
  } catch (const std::runtime_error&) {
    if (!sameBits(result, sentinel<R8>())) {
      std::fprintf(stderr, "a failed swap-in wrote the result\n");
      bad = 1;
    }
  }
  // The hook outlives this function unless it is removed, and would then fail later swap reads
  // too.
  platform::setSwapFaultHook(nullptr);
  return bad;
}

// Runs in a process of its own: the budget is set before any image exists.
[[noreturn]] void parityWithBudget(std::int64_t blocks, bool tight) {
  Director& director = Director::getInstance();
  director.reset();
  director.setAllocation(blocks * Director::kBlockSize);
  int bad = 0;
  {
    // The braces end the life of these images before swapInsWhileSampling builds its own and
    // before the director is reset.
    const Mask mask = randomMask();
    vigra::CachedFileImage<unsigned char> cachedMask(kWidth, kHeight);
    copyInto(cachedMask, mask);
    const std::uint64_t missesBefore = director.cacheMisses();
    bad += parityMismatches<unsigned char>(mask, cachedMask);
    bad += parityMismatches<short>(mask, cachedMask);
    bad += parityMismatches<unsigned short>(mask, cachedMask);
    const std::uint64_t misses = director.cacheMisses() - missesBefore;
    // Each image is filled once (one miss per block); a tight budget must have cost more.
    if (tight && misses < 100) {
      std::fprintf(stderr, "the tight budget caused only %llu misses\n", (unsigned long long)misses);
      ++bad;
    }
  }
  if (tight) bad += swapInsWhileSampling();
  director.reset();
  // The count is reduced to 0 or 1 because exit statuses are commonly cut to 8 bits: 256
  // mismatches would otherwise look like success.
  std::exit(bad == 0 ? 0 : 1);
}

TEST(InterpCachedParity, AmpleBudget) {
  // The threadsafe style starts the test binary afresh for the child instead of continuing from a
  // plain fork, so earlier tests have not used the child's director.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(parityWithBudget(512, false), ::testing::ExitedWithCode(0), "");
}

TEST(InterpCachedParity, TightBudget) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Two blocks serve images and mask together, so blocks must leave and return while positions are
  // visited; tight also turns on the miss check and swapInsWhileSampling.
  EXPECT_EXIT(parityWithBudget(2, true), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vigra_ext
