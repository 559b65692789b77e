/*
 * Checks a polygon mask: its bounding box, the point test, winding and turning numbers, clipping
 * to a rectangle or circle, and the splitting of long edges. Tests build a mask from corners,
 * apply an operation, and compare the corners or derived measures such as area and distance from
 * the centre. The point test is bounded by the box, and clipping leaves that box as it was, so it
 * has to be recomputed before it fits the clipped corners. The global allocation operators are
 * replaced for the whole program to count calls.
 */
#include "panodata/Mask.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

// Counts allocations so that the per-pixel point test can be shown to allocate nothing.
namespace {
// Atomic because the replaced operator new serves every thread of the program, the test library
// included.
std::atomic<long> allocations{0};
}
// GCC cannot see that the replaced pair matches.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null without having failed, so a zero request asks for one byte; operator
  // new must return a usable pointer or throw.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using ZerivBase::DoublePoint;
using ZerivBase::ImageMask;
using Polygon = std::vector<DoublePoint>;

ImageMask maskOf(const Polygon& corners, bool invert = false) {
  ImageMask m;
  m.setPoints(corners);
  m.setInverted(invert);
  return m;
}

void expectBox(const ImageMask& m, int left, int top, int right, int bottom) {
  const vigra::Rect2D& b = m.getBoundingBox();
  EXPECT_EQ(vigra::Rect2D(left, top, right, bottom), b)
      << b.left() << "," << b.top() << "," << b.right() << "," << b.bottom();
}

const Polygon square{{10, 10}, {20, 10}, {20, 20}, {10, 20}};

TEST(ImageMask, DefaultAndCopies) {
  const ImageMask empty;
  EXPECT_EQ(ImageMask::Negative, empty.getMaskType());
  EXPECT_TRUE(empty.getPoints().empty());
  EXPECT_EQ(0u, empty.getImageNumber());
  EXPECT_FALSE(empty.isInverted());
  expectBox(empty, 0, 0, 0, 0);

  ImageMask m = maskOf(square, true);
  m.setMaskType(ImageMask::StackPositive);
  m.setImageNumber(4);
  ImageMask assigned;
  assigned = m;
  EXPECT_EQ(ImageMask::StackPositive, assigned.getMaskType());
  EXPECT_TRUE(assigned.isPositive());
  EXPECT_EQ(4u, assigned.getImageNumber());
  EXPECT_TRUE(assigned.isInverted());
  EXPECT_EQ(square, assigned.getPoints());
  expectBox(assigned, 8, 8, 23, 23);

  struct Case { int type; bool positive; } types[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}};
  for (const auto& c : types) {
    m.setMaskType(c.type);
    EXPECT_EQ(c.positive, m.isPositive()) << c.type;
  }
}

TEST(ImageMask, BoundingBox) {
  // Corner coordinates are cut towards zero, then widened by 2 to the left and top and by 3 to the
  // right and bottom: 10 gives 8 and 20 gives 23, and (5.7, 3.2) gives 3, 1, 8, 6.
  expectBox(maskOf(square), 8, 8, 23, 23);
  expectBox(maskOf({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}), -12, -12, 13, 13);
  expectBox(maskOf({{5.7, 3.2}}), 3, 1, 8, 6);
  // A first corner with -1 < x < 0 must still count: the triangle covers (2, 6).
  const ImageMask nearEdge = maskOf({{-0.5, 5}, {10, 5}, {10, 10}});
  expectBox(nearEdge, -2, 3, 13, 13);
  EXPECT_TRUE(nearEdge.isInside(2, 6));
  // Without corners the box stays.
  ImageMask m = maskOf(square);
  m.setPoints({});
  expectBox(m, 8, 8, 23, 23);
}

TEST(ImageMask, PointTest) {
  struct Case { double x, y; bool inside, insideInverted; } cases[] = {
      {15, 15, true, false},   // in the square
      {25, 15, false, false},  // outside the box
      {9, 9, false, true},     // in the box, outside the square
      {30, 30, false, false},  // an inverted mask never reaches past its box
      {10.5, 19.5, true, false},
  };
  const ImageMask plain = maskOf(square);
  const ImageMask inverted = maskOf(square, true);
  for (const auto& c : cases) {
    EXPECT_EQ(c.inside, plain.isInside(c.x, c.y)) << c.x << "," << c.y;
    EXPECT_EQ(c.insideInverted, inverted.isInside(c.x, c.y)) << c.x << "," << c.y;
  }
  // Two corners enclose nothing, so the answer is false even for the inverted mask.
  const ImageMask twoCorners = maskOf({{0, 0}, {100, 100}});
  EXPECT_FALSE(twoCorners.isInside(50, 50));
  EXPECT_FALSE(maskOf({{0, 0}, {100, 100}}, true).isInside(50, 50));
  EXPECT_EQ(0, twoCorners.windingNumber(50, 50));
}

TEST(ImageMask, PointTestAllocatesNothing) {
  const ImageMask m = maskOf(square);
  // Read after the mask is built, whose corner storage allocates. The samples are pixel centres,
  // and 10.5 to 19.5 in each direction lie in the square, giving 10 x 10 = 100 hits.
  const long before = allocations.load();
  int hits = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) hits += m.isInside(x + 0.5, y + 0.5);
  EXPECT_EQ(before, allocations.load());
  EXPECT_EQ(100, hits);
}

TEST(ImageMask, WindingNumberCountsTurns) {
  // A five-pointed star drawn in one stroke winds twice around its centre.
  Polygon star;
  for (int k = 0; k < 5; ++k) {
    // Each step turns by 144 degrees, so five steps make 720 degrees, two full turns. Reversing
    // the corners flips the sign, which is why the counts below are compared by size.
    const double a = M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back({100 * std::cos(a), 100 * std::sin(a)});
  }
  const ImageMask m = maskOf(star);
  EXPECT_EQ(2, std::abs(m.windingNumber(0, 0)));
  EXPECT_EQ(1, std::abs(m.windingNumber(0, 80)));  // in one of the points
  EXPECT_EQ(0, m.windingNumber(0, 120));
  EXPECT_EQ(-m.windingNumber(0, 0), maskOf(Polygon(star.rbegin(), star.rend())).windingNumber(0, 0));
}

TEST(ImageMask, ClipToRect) {
  ImageMask m = maskOf({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}});
  EXPECT_TRUE(m.clipToRect(0, 0, 100, 100));
  EXPECT_EQ((Polygon{{0, 0}, {10, 0}, {10, 10}, {0, 10}}), m.getPoints());
  expectBox(m, -12, -12, 13, 13);  // not recomputed

  // A slanted edge crosses the right edge where its line does.
  ImageMask tri = maskOf({{0, 0}, {20, 10}, {0, 10}});
  EXPECT_TRUE(tri.clipToRect(0, 0, 10, 100));
  EXPECT_EQ((Polygon{{0, 0}, {10, 5}, {10, 10}, {0, 10}}), tri.getPoints());

  ImageMask outside = maskOf({{200, 200}, {300, 200}, {300, 300}});
  EXPECT_FALSE(outside.clipToRect(0, 0, 100, 100));
  EXPECT_TRUE(outside.getPoints().empty());

  ImageMask two = maskOf({{-5, -5}, {50, 50}});
  EXPECT_FALSE(two.clipToRect(0, 0, 100, 100));
}

double distanceTo(const DoublePoint& p, const DoublePoint& c) { return (p - c).length(); }

// Shoelace formula: the sign follows the direction of the corners, so callers take the absolute
// value.
double area(const Polygon& pts) {
  double a = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const DoublePoint& p = pts[i];
    const DoublePoint& q = pts[(i + 1) % pts.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

TEST(ImageMask, ClipToCircleKeepsWhatLiesInside) {
  ImageMask inside = maskOf(square);
  EXPECT_TRUE(inside.clipToCircle(15, 15, 100));
  EXPECT_EQ(square, inside.getPoints());

  ImageMask apart = maskOf(square);
  EXPECT_FALSE(apart.clipToCircle(500, 500, 100));
  EXPECT_TRUE(apart.getPoints().empty());

  // A radius of zero or below is refused and leaves the corners alone, unlike a circle that misses
  // the mask, which empties it.
  for (double r : {0.0, -1.0}) {
    ImageMask m = maskOf(square);
    EXPECT_FALSE(m.clipToCircle(15, 15, r));
    EXPECT_EQ(square, m.getPoints());
  }
  ImageMask two = maskOf({{0, 0}, {1, 1}});
  EXPECT_FALSE(two.clipToCircle(0, 0, 10));
}

TEST(ImageMask, ClipToCircleJoinsChordsByArcs) {
  // A band 100 wide and 400 high over a circle of radius 100: its sides meet the circle at x = ±50
  // and y = ±86.6, giving four chord ends, with arcs closing the top and bottom.
  ImageMask m = maskOf({{-50, -200}, {50, -200}, {50, 200}, {-50, 200}});
  ASSERT_TRUE(m.clipToCircle(0, 0, 100));
  const Polygon pts = m.getPoints();
  const DoublePoint c(0, 0);
  const double chordY = std::sqrt(100.0 * 100.0 - 50.0 * 50.0);
  int onChords = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const DoublePoint& p = pts[i];
    EXPECT_LE(distanceTo(p, c), 100 + 1e-9);
    EXPECT_LE(std::fabs(p.x), 50 + 1e-9);
    if (std::fabs(std::fabs(p.x) - 50) < 1e-9) {
      ++onChords;
      EXPECT_NEAR(chordY, std::fabs(p.y), 1e-9);
    } else {
      EXPECT_NEAR(100, distanceTo(p, c), 1e-9);  // arc corners lie on the circle
    }
    // Neighbours on an arc are about one degree apart; the chords are the only long edges.
    const DoublePoint& q = pts[(i + 1) % pts.size()];
    const double step = distanceTo(q, p);
    // The long chord edges are vertical, so equal x marks them; other steps must stay near one
    // degree, 100 x 0.01745 = 1.745.
    if (std::fabs(p.x - q.x) > 1e-9) {
      EXPECT_LT(step, 100 * 0.0175 + 1e-6);
    }
  }
  EXPECT_EQ(4, onChords);
  // Both caps are there: the polygon covers the top and bottom of the band.
  EXPECT_TRUE(m.windingNumber(0, 95) != 0);
  EXPECT_TRUE(m.windingNumber(0, -95) != 0);
  EXPECT_FALSE(m.windingNumber(70, 0) != 0);
  // Area of the part of the circle with |x| <= 50: 2 x (50 x 86.6 + 10000 x pi / 6), about 19132.
  // The polygon cuts the arcs short, hence the tolerance of half a percent.
  const double exact = 2 * (50 * chordY + 100 * 100 * std::asin(0.5));
  EXPECT_NEAR(exact, std::fabs(area(pts)), exact * 0.005);
}

TEST(ImageMask, ClipToCircleInsideAnEnclosingPolygonKeepsTheWholeCircle) {
  // A positive mask drawn around a fisheye circle: no corner inside, no edge crossing.
  for (bool reversed : {false, true}) {
    Polygon big{{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
    if (reversed) big = Polygon(big.rbegin(), big.rend());
    ImageMask m = maskOf(big);
    const int turning = m.turningNumber();
    ASSERT_TRUE(m.clipToCircle(0, 0, 100));
    const Polygon pts = m.getPoints();
    EXPECT_GE(pts.size(), 300u);
    for (const DoublePoint& p : pts) EXPECT_NEAR(100, distanceTo(p, DoublePoint(0, 0)), 1e-9);
    EXPECT_EQ(turning, m.turningNumber()) << "orientation kept";
    EXPECT_NEAR(M_PI * 100 * 100, std::fabs(area(pts)), M_PI * 100 * 100 * 0.001);
    // isInside depends on the box, and clipping leaves it at the size of the big polygon.
    m.calcBoundingBox();
    EXPECT_TRUE(m.isInside(0, 0));
    EXPECT_TRUE(m.isInside(0, 99));
    EXPECT_FALSE(m.isInside(90, 90));
  }
}

TEST(ImageMask, ClipToCircleWithACornerOnTheCircle) {
  // (100, 0) lies on the circle and its next edge leaves at once: no crossing is found there.
  ImageMask m = maskOf({{0, 0}, {100, 0}, {150, 50}});
  ASSERT_TRUE(m.clipToCircle(0, 0, 100));
  const Polygon pts = m.getPoints();
  // The edge back to the origin re-enters the circle near (94.9, 31.6). The modulo also compares
  // the last corner with the first, since the polygon is closed.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    EXPECT_LE(distanceTo(pts[i], DoublePoint(0, 0)), 100 + 1e-9);
    EXPECT_NE(pts[i], pts[(i + 1) % pts.size()]) << "corner " << i << " twice";
  }
  EXPECT_EQ(1, std::count(pts.begin(), pts.end(), DoublePoint(100, 0)));
  EXPECT_TRUE(m.windingNumber(90, 20) != 0);  // the arc between (100, 0) and the re-entry
}

TEST(ImageMask, SubSampleSplitsLongEdges) {
  ImageMask m = maskOf({{0, 0}, {50, 0}, {50, 10}});
  m.subSample(20);
  const Polygon pts = m.getPoints();
  ASSERT_GE(pts.size(), 6u);
  // The edge of length 50 gets corners at 20 and 40 and keeps its end, while the edge of 10 is
  // left whole. The closing edge back to (0, 0), about 51 long, is split too, so the size is
  // checked as a minimum.
  EXPECT_EQ((Polygon{{0, 0}, {20, 0}, {40, 0}, {50, 0}, {50, 10}}), Polygon(pts.begin(), pts.begin() + 5));
  for (std::size_t i = 0; i < pts.size(); ++i)
    EXPECT_LE(distanceTo(pts[i], pts[(i + 1) % pts.size()]), 20 + 1e-9);
  expectBox(m, -2, -2, 53, 13);

  ImageMask moved = maskOf(square);
  moved.setPoints({{100, 100}, {200, 100}, {150, 150}});
  moved.clipToRect(0, 0, 120, 1000);  // box left stale on purpose
  moved.subSample(1000);
  // subSample recomputes the box even though no edge is long enough to split: x now ends at 120,
  // hence 123 rather than the old 203.
  expectBox(moved, 98, 98, 123, 123);

  // A distance of 0 must not add corners for ever.
  for (double d : {0.0, -5.0, std::nan("")}) {
    ImageMask sq = maskOf(square);
    sq.subSample(d);
    EXPECT_EQ(square, sq.getPoints());
  }
  ImageMask two = maskOf({{0, 0}, {100, 0}});
  two.subSample(10);
  EXPECT_EQ(2u, two.getPoints().size());
}

TEST(ImageMask, TurningNumber) {
  EXPECT_EQ(-1, maskOf(square).turningNumber());
  // The sign gives the drawing direction; fewer than three corners have none, so the result is 0.
  EXPECT_EQ(1, maskOf(Polygon(square.rbegin(), square.rend())).turningNumber());
  EXPECT_EQ(0, maskOf({{0, 0}, {5, 5}}).turningNumber());
  EXPECT_EQ(0, maskOf({{1, 1}}).turningNumber());
}

}  // namespace
