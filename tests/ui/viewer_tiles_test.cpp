/*
 * Checks the plans that cut a panorama image into textures, and the small decisions about panorama
 * kind and OpenGL version, using plain numbers and no drawing. Most tests run a table of sizes
 * through one function and compare the result with expected values. The sphere tests also replay
 * the planned uploads into an array of pixel numbers, so a misplaced border texel shows up as a
 * wrong number. The planners return a result that tests false for sizes they refuse, so the tests
 * check it before reading the plan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/viewer/CubeTilePlan.h"
#include "ui/viewer/GLVersion.h"
#include "ui/viewer/PanoKind.h"
#include "ui/viewer/SphereTilePlan.h"

namespace {

// A tile holds at most T - 2 pixels per edge, leaving two texels for borders: 3600 / 254 rounds up
// to 15 tiles of 240. Fewer tiles get more steps each, so the sphere keeps at least 128 steps
// around and 64 from pole to pole: 15 tiles take 9 steps, 135 in all, and a single tile takes 128.
TEST(SphereTilePlan, CutsTilesAndStepsFromTheImageSize) {
  struct Case {
    int w, h, T, nx, ny, tw, th, qx, qy;
  } cases[] = {
      {4000, 2000, 256, 16, 8, 250, 250, 8, 8},
      {2000, 1000, 256, 8, 4, 250, 250, 16, 16},
      {3600, 1800, 256, 15, 8, 240, 225, 9, 8},
      {1000, 500, 64, 17, 9, 58, 55, 8, 8},   // after a cube with T = 64: 62-pixel tiles
      {100, 50, 256, 1, 1, 100, 50, 128, 64},
      {1, 1, 256, 1, 1, 1, 1, 128, 64},
  };
  for (const Case& c : cases) {
    const auto p = PlanSphereTiles(c.w, c.h, c.T);
    ASSERT_TRUE(p) << c.w;
    EXPECT_EQ(p->tilesAcross, c.nx) << c.w;
    EXPECT_EQ(p->tilesDown, c.ny) << c.w;
    EXPECT_EQ(p->tileWidth, c.tw) << c.w;
    EXPECT_EQ(p->tileHeight, c.th) << c.w;
    EXPECT_EQ(p->stepsAcross, c.qx) << c.w;
    EXPECT_EQ(p->stepsDown, c.qy) << c.w;
    EXPECT_EQ(p->TextureCount(), c.nx * c.ny);
    // The content ends before the texture does, for example at 250 / 256 = 0.9765625, so the
    // texture coordinate must stop there and not at 1.
    EXPECT_DOUBLE_EQ(p->sExtent, static_cast<double>(c.tw) / c.T);
    // The angles must close the full circle even where whole pixels do not: 17 tiles of 58 pixels
    // cover only 986 of 1000.
    EXPECT_DOUBLE_EQ(p->lonStep * c.qx * c.nx, 2 * M_PI);
    EXPECT_DOUBLE_EQ(p->latStep * c.qy * c.ny, M_PI);
  }
}

TEST(SphereTilePlan, RefusesAnEmptyImage) {
  EXPECT_FALSE(PlanSphereTiles(0, 0, 256));
  EXPECT_FALSE(PlanSphereTiles(4000, 0, 256));
  // With T = 2 the two border texels leave no room for content.
  EXPECT_FALSE(PlanSphereTiles(4000, 2000, 2));
}

// Fills each tile's texels from its uploads and checks what linear filtering with GL_REPEAT
// samples at the tile's edges: texel T-1 must be the pixel left of (above) the content, and
// the texel after the content the pixel right of (below) it, wrapping around the sphere and
// repeating the polar rows.
TEST(SphereTilePlan, BordersHoldTheNeighbouringPixels) {
  // 12 x 6 with T = 14 is a single tile, so its side borders come from its own opposite edges.
  struct Case {
    int w, h, T;
  } cases[] = {{24, 12, 8}, {36, 18, 8}, {12, 6, 14}, {40, 20, 7}};
  for (const Case& c : cases) {
    const auto p = PlanSphereTiles(c.w, c.h, c.T);
    ASSERT_TRUE(p);
    ASSERT_EQ(c.w % p->tilesAcross, 0);  // sizes chosen to divide evenly
    for (int i = 0; i < p->tilesDown; ++i)
      for (int j = 0; j < p->tilesAcross; ++j) {
        // -1 marks a texel that no upload wrote, so a missing border fails the comparison below.
        std::vector<int> tex(c.T * c.T, -1);
        for (const TexelUpload& u : p->Uploads(i, j)) {
          ASSERT_GE(u.srcX, 0);
          ASSERT_GE(u.srcY, 0);
          ASSERT_LE(u.srcX + u.width, c.w);
          ASSERT_LE(u.srcY + u.height, c.h);
          ASSERT_LE(u.texX + u.width, c.T);
          ASSERT_LE(u.texY + u.height, c.T);
          for (int y = 0; y < u.height; ++y)
            for (int x = 0; x < u.width; ++x)
              tex[(u.texY + y) * c.T + u.texX + x] = (u.srcY + y) * c.w + u.srcX + x;
        }
        const int x0 = j * p->tileWidth, y0 = i * p->tileHeight;
        // Columns wrap, so x = -1 in a row of 24 gives 23; rows are clamped to the first or last
        // one.
        const auto pixel = [&](int x, int y) {
          x = (x + c.w) % c.w;
          y = y < 0 ? 0 : y >= c.h ? c.h - 1 : y;
          return y * c.w + x;
        };
        // Content, the column after it and the row after it, with the texel row and column
        // T-1 standing for the ones before.
        for (int ty = -1; ty <= p->tileHeight; ++ty)
          for (int tx = -1; tx <= p->tileWidth; ++tx) {
            // With T = 8 and 6 content texels, column 6 holds the right neighbour and column 7 the
            // left one, which GL_REPEAT places beside column 0.
            const int at = (ty < 0 ? c.T - 1 : ty) * c.T + (tx < 0 ? c.T - 1 : tx);
            EXPECT_EQ(tex[at], pixel(x0 + tx, y0 + ty))
                << c.w << "x" << c.h << " tile " << i << "," << j << " texel " << tx << "," << ty;
          }
      }
  }
}

TEST(SphereTilePlan, UploadsStayInsideUnevenImages) {
  for (int w : {4001, 3599, 255, 509})
    for (int h : {2000, 1799, 127, 3}) {
      const auto p = PlanSphereTiles(w, h, 256);
      ASSERT_TRUE(p);
      for (int i = 0; i < p->tilesDown; ++i)
        for (int j = 0; j < p->tilesAcross; ++j)
          for (const TexelUpload& u : p->Uploads(i, j)) {
            EXPECT_TRUE(u.srcX >= 0 && u.srcY >= 0 && u.srcX + u.width <= w && u.srcY + u.height <= h)
                << w << "x" << h << " tile " << i << "," << j;
            EXPECT_TRUE(u.texX + u.width <= 256 && u.texY + u.height <= 256);
          }
    }
}

// The scaled face is T times the tiles per edge and does not exceed the source face in these
// cases: 500 becomes 3 x 128 = 384.
TEST(CubeTilePlan, ChoosesTheTextureSizeFromTheFace) {
  struct Case {
    int w, h, face, T, n, scaled;
    bool horizontal;
  } cases[] = {
      {7200, 1200, 1200, 512, 2, 1024, true},
      {3000, 500, 500, 128, 3, 384, true},
      {500, 3000, 500, 128, 3, 384, false},
      {1800, 300, 300, 128, 2, 256, true},
      {1200, 200, 200, 64, 3, 192, true},
      {6144, 1024, 1024, 512, 2, 1024, true},
      {192, 32, 32, 32, 1, 32, true},
  };
  for (const Case& c : cases) {
    const auto p = PlanCubeTiles(c.w, c.h);
    ASSERT_TRUE(p) << c.w << "x" << c.h;
    EXPECT_EQ(p->faceSize, c.face);
    EXPECT_EQ(p->textureSize, c.T);
    EXPECT_EQ(p->tilesPerEdge, c.n);
    EXPECT_EQ(p->ScaledFace(), c.scaled);
    EXPECT_EQ(p->TextureCount(), 6 * c.n * c.n);
    EXPECT_EQ(p->horizontal, c.horizontal);
  }
  const auto p = PlanCubeTiles(500, 3000);
  // Faces follow each other along the strip, so face 5 of a vertical strip starts at 5 * 500.
  const FaceRect f = p->Face(5);
  EXPECT_EQ(f.x, 0);
  EXPECT_EQ(f.y, 2500);
  EXPECT_EQ(PlanCubeTiles(7200, 1200)->Face(1).x, 1200);
}

// 180 x 30 has the right 6:1 shape but is refused for its size, while 192 x 32 above is accepted.
TEST(CubeTilePlan, RefusesImagesThatDoNotHoldSixFaces) {
  for (auto [w, h] : {std::pair{1000, 1000}, {7199, 1200}, {1200, 7000}, {180, 30}, {0, 0}})
    EXPECT_FALSE(PlanCubeTiles(w, h)) << w << "x" << h;
}

// A nonzero request wins over the shape. With request 0, a shape that is neither 2:1 nor 6:1, or
// an empty image, keeps the previous kind.
TEST(ChoosePanoKind, TakesAGivenKindOrDecidesFromTheShape) {
  struct Case {
    int requested, w, h, previous, kind;
  } cases[] = {
      {0, 4000, 2000, 0, 1}, {0, 6000, 1000, 1, 2}, {0, 1000, 6000, 0, 2},
      {0, 1000, 700, 0, 0},  {0, 1000, 700, 2, 2},  {1, 1000, 700, 0, 1},
      {2, 4000, 2000, 0, 2}, {0, 0, 0, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChoosePanoKind(c.requested, c.w, c.h, c.previous), c.kind) << c.requested << " " << c.w << "x" << c.h;
}

// Only kind 0 is reconsidered. 4000 x 1998 is 4 columns off 2:1 and becomes 1, 2000 x 980 is 40
// off and stays 0, and a 6:1 strip is left alone.
TEST(ShownPanoKind, ASphereShortOfARowOrTwoIsStillASphere) {
  struct Case {
    int kind, w, h, shown;
  } cases[] = {
      {0, 2000, 999, 1},  {0, 4000, 1998, 1}, {0, 3998, 2000, 1}, {0, 2001, 1000, 1},
      {0, 4000, 2000, 1}, {0, 2000, 980, 0},  {0, 1000, 700, 0},  {0, 0, 0, 0},
      {2, 2000, 999, 2},  {1, 1000, 700, 1},  {0, 6000, 1000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownPanoKind(c.kind, c.w, c.h), c.shown) << c.kind << " " << c.w << "x" << c.h;
}

// The leading number decides, not a later one such as the 4.1 in the Mesa case, and an empty
// string gives no warning.
TEST(IsGLVersionBelow12, WarnsOnlyForOneZeroAndOneOne) {
  struct Case {
    const char* version;
    bool old;
  } cases[] = {{"1.1.0", true},         {"1.0", true},   {"2.1.2", false},
               {"3.3.0", false},        {"4.6.0", false}, {"1.5.0", false},
               {"4.5 (Compatibility Profile) Mesa 22.3.6", false},
               {"1.1 Mesa 4.1", true},  {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsGLVersionBelow12(c.version), c.old) << c.version;
}

}  // namespace
