// The threaded drivers and the thread count: every split gives the single-thread result,
// the caller's display follows the last stripe, worker failures come back to the caller, and
// each stripe gets its own pixel transform copy with its own dither seed.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "tests/vigra_ext/remap_test_support.h"

namespace {

using namespace remap_test;
using vigra::Diff2D;
using BImage = vigra::BasicImage<unsigned char>;

// Fractional source positions, some outside the source, so every kernel path is taken.
FakeAffineTransform scaling() {
  // With the offset (5, 3) used below, the first destination pixel maps to source (1.2, 0.5),
  // close enough to the border for a cubic window to reach past it. The source has 30 rows, and
  // destination row 41 is panorama row 44, mapped to 29.2, so the 1000-row runs also go beyond the
  // bottom edge.
  FakeAffineTransform t;
  t.scale = 0.7;
  t.shiftX = -2.3;
  t.shiftY = -1.6;
  return t;
}

// Both images are one row taller than the remapped range, so a caller may compare only the first
// `rows` rows.
struct Remapped {
  vigra::BasicImage<unsigned short> image;
  BImage alpha;
};

// `pt` is taken by value, yet its copies share one seed set through a shared_ptr, so a caller can
// read the recorded seeds from its own object afterwards.
Remapped remapThreaded(int threads, int rows, bool masked, const FakeAffineTransform& t,
                       AppBase::MultiProgressDisplay& display, IdentityPhotometric pt = {}) {
  // Puts the old thread count back on every exit, including when the remap throws.
  ThreadCountScope scope(threads);
  const auto src = greyPattern<unsigned short>(40, 30);
  BImage mask(40, 30);
  // Zeroes every third diagonal, so any 4 x 4 window holds both masked and unmasked source pixels.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) mask(x, y) = static_cast<unsigned char>((x + y) % 3 ? 255 : 0);
  // One spare row: a range of 0 rows still needs an image to stand in.
  Remapped out{vigra::BasicImage<unsigned short>(23, rows + 1, static_cast<unsigned short>(9)),
               BImage(23, rows + 1, static_cast<unsigned char>(9))};
  const Diff2D offset(5, 3);
  // Built from `rows` instead of lowerRight(), which would take in the spare row.
  const auto destEnd = out.image.upperLeft() + Diff2D(23, rows);
  if (masked)
    vigra_ext::remapImageAlphaThreaded(src.upperLeft(), src.lowerRight(), src.accessor(),
                                       mask.upperLeft(), mask.accessor(), out.image.upperLeft(),
                                       destEnd, out.image.accessor(),
                                       out.alpha.upperLeft(), out.alpha.accessor(), t, pt, offset,
                                       vigra_ext::interp_cubic(), false, display);
  else
    vigra_ext::remapImageThreaded(src.upperLeft(), src.lowerRight(), src.accessor(),
                                  out.image.upperLeft(), destEnd,
                                  out.image.accessor(), out.alpha.upperLeft(),
                                  out.alpha.accessor(), t, pt, offset, vigra_ext::interp_cubic(),
                                  false, display);
  return out;
}

// Runs each case once on a single thread as the reference, then compares image and alpha exactly.
// With 0 rows nothing is compared, and the case only shows that an empty range returns. 3 rows on
// 8 threads covers fewer rows than threads.
TEST(RemapThreaded, EverySplitGivesTheSingleThreadResult) {
  for (bool masked : {false, true}) {
    for (int rows : {0, 1, 3, 7, 10, 1000}) {
      AppBase::DummyMultiProgressDisplay d1;
      const Remapped one = remapThreaded(1, rows, masked, scaling(), d1);
      for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << "masked " << masked << " rows " << rows
                                          << " threads " << threads);
        AppBase::DummyMultiProgressDisplay d;
        const Remapped many = remapThreaded(threads, rows, masked, scaling(), d);
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < 23; ++x) {
            ASSERT_EQ(one.image(x, y), many.image(x, y)) << x << "," << y;
            ASSERT_EQ(one.alpha(x, y), many.alpha(x, y)) << x << "," << y;
          }
      }
    }
  }
}

// Counts tasks and reports on the caller's display. The 21 reports for 250 rows are the multiples
// of 12 from 0 to 240. An empty range pushes no task at all, while 3 rows on 8 threads leave the
// caller one row: a task is pushed but nothing is reported.
TEST(RemapThreaded, CallersDisplayFollowsTheLastStripeOnly) {
  struct Case {
    int threads, rows, pushes, reports;
  };
  // 1000 rows on 4 threads: the caller's stripe has 250 rows, reported every 12.
  const Case cases[] = {{1, 1000, 1, 20}, {4, 1000, 1, 21}, {8, 0, 0, 0}, {8, 3, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, " << c.rows << " rows");
    RecordingDisplay display;
    remapThreaded(c.threads, c.rows, false, scaling(), display);
    EXPECT_EQ(c.pushes, display.pushes);
    // Each pushed task must also be popped, or the caller's display would keep a finished task on
    // its stack.
    EXPECT_EQ(c.pushes, display.pops);
    EXPECT_EQ(static_cast<std::size_t>(c.reports), display.reports.size());
  }
}

// Stripe i is expected to get seed 5489 + i, so 3 rows on 8 threads use just three seeds. A
// multiset ignores the order in which stripes record their seeds but still exposes a seed given
// out twice.
TEST(RemapThreaded, EachStripeGetsItsOwnDitherSeed) {
  struct Case {
    int threads, rows;
    std::multiset<std::uint32_t> seeds;
  };
  const Case cases[] = {{1, 10, {5489}}, {4, 10, {5489, 5490, 5491, 5492}}, {8, 3, {5489, 5490, 5491}}};
  for (const Case& c : cases) {
    IdentityPhotometric pt;
    AppBase::DummyMultiProgressDisplay display;
    remapThreaded(c.threads, c.rows, true, scaling(), display, pt);
    EXPECT_EQ(c.seeds, *pt.seeds) << c.threads << " threads";
  }
}

TEST(RemapThreaded, AFailingStripeIsRethrownOnTheCaller) {
  // 10 rows on 4 threads: stripes 0-1, 2-3, 4-5 on workers, 6-9 on the caller; panorama rows
  // start at 3. Row 4 lies in the first worker's stripe, row 11 in the caller's.
  for (int throwRow : {4, 11}) {
    SCOPED_TRACE(throwRow);
    FakeAffineTransform t = scaling();
    // The transform compares this with panorama rows, which include the offset of 3: row 4 is
    // destination row 1, and row 11 is destination row 8.
    t.throwOnRow = throwRow;
    RecordingDisplay display;
    EXPECT_THROW(remapThreaded(4, 10, false, t, display), std::runtime_error);
    // The task must come off the display during unwinding too, whichever stripe threw.
    EXPECT_EQ(display.pushes, display.pops);
  }
}

// Checks that a failure on the caller's thread neither cancels the workers nor returns before they
// finish: the rows they own are read right after the exception is caught.
TEST(RemapThreaded, WorkerRowsAreWrittenEvenWhenTheCallersStripeFails) {
  ThreadCountScope scope(4);
  const auto src = greyPattern<unsigned char>(20, 20);
  BImage dest(8, 10, static_cast<unsigned char>(1)), alpha(8, 10, static_cast<unsigned char>(1));
  // Scale 1 and no shift, with a zero offset and nearest interpolation, make each destination
  // pixel equal the source pixel at the same position.
  FakeAffineTransform t;
  t.throwOnRow = 9;  // the caller's stripe, rows 6-9
  IdentityPhotometric pt;
  AppBase::DummyMultiProgressDisplay display;
  EXPECT_THROW(vigra_ext::remapImageThreaded(src.upperLeft(), src.lowerRight(), src.accessor(),
                                             dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                             alpha.upperLeft(), alpha.accessor(), t, pt,
                                             Diff2D(0, 0), vigra_ext::interp_nearest(), false,
                                             display),
               std::runtime_error);
  // Rows 0-5 are the three worker stripes of two rows each. Alpha started at 1, so 255 proves that
  // a pixel was written even where the source value happens to be 1.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(255, alpha(x, y));
      EXPECT_EQ(src(x, y), dest(x, y));
    }
}

// Remaps 40 rows on 8 threads, five per stripe, from a source of only 10 rows under the identity
// transform.
TEST(RemapThreaded, DiskCachedImagesRunInStripes) {
  ThreadCountScope scope(8);
  vigra::CachedFileImage<vigra::RGBValue<unsigned char>> src(10, 10), dest(10, 40);
  vigra::CachedFileImage<unsigned char> alpha(10, 40);
  IdentityPhotometric pt;
  RecordingDisplay display;
  vigra_ext::remapImageThreaded(src.upperLeft(), src.lowerRight(), src.accessor(),
                                dest.upperLeft(), dest.lowerRight(), dest.accessor(),
                                alpha.upperLeft(), alpha.accessor(), FakeAffineTransform{}, pt,
                                Diff2D(0, 0), vigra_ext::interp_bilin(), false, display);
  // Eight different seeds show that the work really was split into eight stripes and did not fall
  // back to a single one.
  EXPECT_EQ((std::multiset<std::uint32_t>{5489, 5490, 5491, 5492, 5493, 5494, 5495, 5496}),
            *pt.seeds);
  EXPECT_EQ(1, display.pushes);  // the caller's display follows the last stripe only
  // Row 9 is the last one the source covers and row 10 the first one below it. They also lie on
  // either side of a stripe boundary, since the second stripe is rows 5-9.
  EXPECT_EQ(255, alpha.fetchRow(9)[9]);
  EXPECT_EQ(0, alpha.fetchRow(10)[0]);
}

TEST(ThreadManager, CountIsAtLeastOne) {
  vigra_ext::ThreadManager* manager = vigra_ext::ThreadManager::instance();
  ASSERT_EQ(manager, vigra_ext::ThreadManager::instance());
  // The manager is shared by the whole process, so the count is saved here and restored by hand
  // after the loop. The checks in between are EXPECTs, which do not leave the test early and skip
  // the restore.
  const int old = manager->threadCount();
  // Each pair is the value set and the value read back: 0 and -3 both come back as 1.
  for (auto [set, read] : {std::pair{4, 4}, {0, 1}, {-3, 1}, {1, 1}}) {
    manager->setThreadCount(set);
    EXPECT_EQ(read, manager->threadCount()) << set;
  }
  manager->setThreadCount(old);
  // Zero workers is a valid request, as when the caller handles a lone stripe itself.
  EXPECT_TRUE(vigra_ext::createWorkerProgressDisplays(0).empty());
  EXPECT_EQ(3u, vigra_ext::createWorkerProgressDisplays(3).size());
}

// Stripes are half-open row ranges, and there are never more of them than rows. For 10 rows on 4
// threads each stripe gets 10 / 4 = 2 rows, and the last also takes the 2 left over, giving 6-10.
TEST(StripeRows, RemainderGoesToTheLastStripe) {
  struct Case {
    int rows, threads;
    std::vector<vigra_ext::StripeRows> stripes;
  };
  const Case cases[] = {
      {1, 8, {{0, 1}}},
      {5, 1, {{0, 5}}},
      {3, 8, {{0, 1}, {1, 2}, {2, 3}}},
      {7, 2, {{0, 3}, {3, 7}}},
      {10, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 10}}},
  };
  for (const Case& c : cases) {
    const int n = vigra_ext::stripeCount(c.rows, c.threads);
    // Has to be an ASSERT: the loop below indexes c.stripes up to n and would run past its end if
    // the counts differed.
    ASSERT_EQ(c.stripes.size(), static_cast<std::size_t>(n)) << c.rows << "/" << c.threads;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(c.stripes[i].begin, vigra_ext::stripeRows(c.rows, n, i).begin);
      EXPECT_EQ(c.stripes[i].end, vigra_ext::stripeRows(c.rows, n, i).end);
    }
  }
}

}  // namespace
