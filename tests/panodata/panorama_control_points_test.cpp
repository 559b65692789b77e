// the document's control-point list: marks, pending flag, dense line numbers,
// duplicates and error copies (bounds-checked).
#include <gtest/gtest.h>

#include <stdexcept>

#include "panorama_fixtures.h"

using namespace ZerivBase;
using namespace testing_panodata;

namespace {

// Modes in list order, so one comparison checks both the numbering and the position of the points.
std::vector<int> modes(const Panorama& pano) {
  std::vector<int> result;
  for (const ControlPoint& cp : pano.allControlPoints()) result.push_back(cp.mode);
  return result;
}

TEST(ControlPoints, AppendMarksAndSetsPending) {
  Panorama pano;
  fill(pano, 4);
  // Clears whatever fill marked, so the set below shows only what the append adds.
  pano.finishChanges();
  EXPECT_EQ(pano.appendControlPoint(point(1, 3)), 0u);
  EXPECT_EQ(pano.changedImages(), (UIntSet{1, 3}));
  EXPECT_TRUE(pano.optimizationPending());
  EXPECT_EQ(pano.appendControlPoint(point(0, 1)), 1u);
  EXPECT_EQ(pano.controlPointsOfImage(1), (std::vector<unsigned int>{0, 1}));
  EXPECT_EQ(pano.controlPointsOfImage(2), std::vector<unsigned int>{});
}

TEST(ControlPoints, ReplaceMarksOldAndNew) {
  Panorama pano;
  fill(pano, 4);
  pano.appendControlPoint(point(0, 1));
  pano.finishChanges();
  pano.replaceControlPoint(0, point(2, 3));
  // Point 0 moves from images 0 and 1 to 2 and 3. The old pair is marked too, because those images
  // lose a point.
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1, 2, 3}));
  EXPECT_EQ(pano.controlPointAt(0).image1, 2u);
  EXPECT_THROW(pano.replaceControlPoint(1, point(0, 1)), std::out_of_range);
  EXPECT_THROW(pano.deleteControlPoint(5), std::out_of_range);
  EXPECT_EQ(pano.getControlPointCount(), 1u);

  pano.finishChanges();
  pano.replaceControlPoints({point(0, 3)});
  // The old list held 2-3 and the new one holds 0-3. The marks are the union of both, and image 1
  // stays out.
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 2, 3}));
}

TEST(ControlPoints, LineNumbersStayDense) {
  Panorama pano;
  fill(pano, 4);
  // Modes 0 to 2 are not line numbers, so an empty list, or one with only modes 0 and 2, gives 3.
  EXPECT_EQ(pano.nextLineNumber(), 3);
  pano.replaceControlPoints({point(0, 0, 1, 0), point(1, 1, 1, 2)});
  EXPECT_EQ(pano.nextLineNumber(), 3);
  pano.replaceControlPoints({point(0, 0, 1, 9), point(1, 1, 1, 5), point(2, 2, 1, 7), point(3, 3, 1, 1)});
  // The distinct line modes 5, 7 and 9 become 3, 4 and 5 in ascending order, while mode 1 is left
  // alone.
  EXPECT_EQ(modes(pano), (std::vector<int>{5, 3, 4, 1}));
  EXPECT_EQ(pano.nextLineNumber(), 6);

  pano.finishChanges();
  pano.deleteControlPoint(1);  // the only point of line 3
  EXPECT_EQ(modes(pano), (std::vector<int>{4, 3, 1}));
  // Image 1 loses its point. Images 0 and 2 are marked because their lines move from 5 to 4 and
  // from 4 to 3; image 3 keeps mode 1 and gets no mark.
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1, 2}));
}

TEST(ControlPoints, DuplicatesKeepTheLowestNumber) {
  Panorama pano;
  fill(pano, 3);
  ControlPoint forward(0, 10.5, 20, 1, 30, 40.25);
  ControlPoint backward(1, 30, 40.25, 0, 10.5, 20);
  ControlPoint otherMode(0, 10.5, 20, 1, 30, 40.25, 1);
  // Only forward carries an error, which shows later that it survived and not its mirrored twin.
  forward.error = 1;
  pano.replaceControlPoints({forward, otherMode, backward, point(1, 2), point(1, 2)});
  pano.deleteDuplicateControlPoints();
  // Entry 2 is entry 0 with its ends swapped, and entry 4 repeats entry 3. Entry 1 differs in
  // mode, so it stays.
  ASSERT_EQ(pano.getControlPointCount(), 3u);
  EXPECT_EQ(pano.controlPointAt(0).error, 1.0);
  EXPECT_EQ(pano.controlPointAt(1).mode, 1);
  EXPECT_EQ(pano.controlPointAt(2).image2, 2u);

  pano.setOptimized(true);
  pano.finishChanges();
  // With nothing to remove, the call must not make the optimization pending again.
  pano.deleteDuplicateControlPoints();
  EXPECT_EQ(pano.getControlPointCount(), 3u);
  EXPECT_FALSE(pano.optimizationPending());
}

TEST(ControlPoints, CopyErrorsIsBoundsChecked) {
  Panorama pano;
  fill(pano, 3);
  pano.replaceControlPoints({point(0, 1), point(1, 2)});
  pano.setOptimized(true);
  pano.finishChanges();
  CPVector results = {point(0, 1), point(1, 2), point(0, 2)};  // longer than the document's
  results[0].error = 1.5;
  results[1].error = 2.5;
  results[2].error = 9;
  // A changed coordinate shows that only the error is copied, not the whole point.
  results[0].x1 = 99;
  pano.copyErrors(results);
  EXPECT_EQ(pano.controlPointAt(0).error, 1.5);
  EXPECT_EQ(pano.controlPointAt(1).error, 2.5);
  EXPECT_EQ(pano.controlPointAt(0).x1, 1.0);
  EXPECT_EQ(pano.getControlPointCount(), 2u);
  EXPECT_FALSE(pano.optimizationPending());
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1, 2}));
}

TEST(ControlPoints, CopyErrorsFromSubset) {
  Panorama pano;
  fill(pano, 4);
  pano.replaceControlPoints({point(0, 1), point(1, 3), point(2, 3), point(3, 1)});
  pano.finishChanges();
  const Panorama part = pano.extractImageSubset({1, 3});
  CPVector optimised = part.allControlPoints();
  // Only points with both ends in the subset are extracted, here 1 and 3, so errors 4 and 5 must
  // return to those positions.
  ASSERT_EQ(optimised.size(), 2u);
  optimised[0].error = 4;
  optimised[1].error = 5;
  optimised.push_back(point(0, 1));  // one more than the subset has: ignored
  pano.copyErrorsFromSubset({1, 3}, optimised);
  EXPECT_EQ(pano.controlPointAt(1).error, 4.0);
  EXPECT_EQ(pano.controlPointAt(3).error, 5.0);
  EXPECT_EQ(pano.controlPointAt(0).error, 0.0);
  EXPECT_EQ(pano.changedImages(), (UIntSet{1, 3}));
}

}  // namespace
