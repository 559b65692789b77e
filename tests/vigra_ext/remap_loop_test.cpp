// The remap loops' "Remapping" progress cadence, and the task popped when the transform throws.
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>

#include "tests/vigra_ext/remap_loop_support.h"

namespace {

using namespace remap_loop_test;

// One range size with the expected number of progress reports and the last fraction, which is the
// reported row divided by the row count.
struct CadenceCase {
  int rows;
  int width;
  int reports;
  double last;
};

// The step is rows / 20 in whole numbers: 101 rows give a step of 5 and 21 reports, 200 rows a
// step of 10 with the last at 190 / 200 = 0.95. Up to 100 rows nothing is reported, and a width of
// 0 does not change the count.
TEST(RemapLoop, ReportsEveryTwentiethOfTheRowsAboveOneHundred) {
  const CadenceCase cases[] = {
      {0, 4, 0, 0.0}, {100, 2, 0, 0.0}, {101, 2, 21, 100.0 / 101}, {101, 0, 21, 100.0 / 101},
      {200, 1, 20, 0.95}, {1000, 1, 20, 0.95},
  };
  for (const CadenceCase& c : cases) {
    SCOPED_TRACE(c.rows);
    const BImage src(4, 4, static_cast<unsigned char>(1));
    // Ranges inside a larger image: an image without rows or columns has no corner.
    BImage dest(c.width + 1, c.rows + 1), alpha(c.width + 1, c.rows + 1);
    IdentityPhotometric pt;
    RecordingDisplay display;
    vigra_ext::remapImageRegion(src.upperLeft(), src.lowerRight(), src.accessor(),
                                dest.upperLeft(), dest.upperLeft() + Diff2D(c.width, c.rows),
                                dest.accessor(), alpha.upperLeft(), alpha.accessor(),
                                FakeAffineTransform{}, pt, Diff2D(0, 0),
                                vigra_ext::interp_nearest(), false, display);
    // The task is opened and closed exactly once even when the range has no rows or is too short
    // to report.
    EXPECT_EQ(1, display.pushes);
    EXPECT_EQ(1, display.pops);
    EXPECT_TRUE(display.taskStack().empty());
    // This has to be an ASSERT: it leaves the test on a wrong count, before front() and back()
    // could be called on an empty list.
    ASSERT_EQ(static_cast<std::size_t>(c.reports), display.reports.size());
    if (c.reports) {
      EXPECT_EQ(0.0, display.reports.front());
      EXPECT_DOUBLE_EQ(c.last, display.reports.back());
    }
  }
  // 101 rows: after rows 0, 5, ..., 100.
  const BImage src(4, 4, static_cast<unsigned char>(1));
  BImage dest(1, 101), alpha(1, 101);
  IdentityPhotometric pt;
  RecordingDisplay display;
  remapLoopWith(vigra_ext::interp_nearest(), src, dest, alpha, FakeAffineTransform{}, pt, display);
  for (std::size_t i = 0; i < display.reports.size(); ++i)
    EXPECT_DOUBLE_EQ(5.0 * i / 101.0, display.reports[i]);
}

TEST(RemapLoop, AnExceptionLeavesWithTheTaskPopped) {
  const BImage src(4, 4, static_cast<unsigned char>(1));
  BImage dest(4, 6), alpha(4, 6);
  FakeAffineTransform t;
  // The transform fails partway through the six rows, when the task is already open, so the pop
  // has to happen while the exception leaves the loop.
  t.throwOnRow = 3;
  IdentityPhotometric pt;
  RecordingDisplay display;
  EXPECT_THROW(remapLoopWith(vigra_ext::interp_cubic(), src, dest, alpha, t, pt, display),
               std::runtime_error);
  EXPECT_EQ(1, display.pops);
  EXPECT_TRUE(display.taskStack().empty());
}

}  // namespace
