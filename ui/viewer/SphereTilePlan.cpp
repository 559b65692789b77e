/*
 * Divides an equirectangular image into a grid of equal tiles and lists the copies that fill each
 * texture. PlanSphereTiles fixes the grid, angles and texture extents; Uploads reads that plan to
 * surround a tile's content with its neighbours' pixels.
 */
#include "ui/viewer/SphereTilePlan.h"

#include <cmath>

namespace {
int CeilDiv(int a, int b) {
  return (a + b - 1) / b;
}
}  // namespace

std::optional<SphereTilePlan> PlanSphereTiles(int width, int height, int textureSize) {
  if (width <= 0 || height <= 0 || textureSize < 3) return std::nullopt;
  SphereTilePlan p;
  p.imageWidth = width;
  p.imageHeight = height;
  p.textureSize = textureSize;
  // Two texels per axis are reserved: one after the content, and the last one, which GL_REPEAT
  // places next to texel 0.
  const int usable = textureSize - 2;
  p.tilesAcross = CeilDiv(width, usable);
  p.tilesDown = CeilDiv(height, usable);
  p.tileWidth = width / p.tilesAcross;
  p.tileHeight = height / p.tilesDown;
  // The pitch keeps the fraction that the integer tile size drops: a width of 1001 with textures
  // of 256 gives 4 tiles of 250 at pitch 250.25.
  p.pitchX = static_cast<double>(width) / p.tilesAcross;
  p.pitchY = static_cast<double>(height) / p.tilesDown;
  p.stepsAcross = CeilDiv(SphereTilePlan::kStepBudget, p.tilesAcross);
  p.stepsDown = CeilDiv(SphereTilePlan::kStepBudget, 2 * p.tilesDown);
  // The extent is always the whole sphere: 360 by 180 degrees from (-180, -90).
  p.tileAngleWidth = 2 * M_PI / p.tilesAcross;
  p.tileAngleHeight = M_PI / p.tilesDown;
  p.lonStep = p.tileAngleWidth / p.stepsAcross;
  p.latStep = p.tileAngleHeight / p.stepsDown;
  p.startLon = -M_PI + M_PI;
  p.startLat = -M_PI / 2 + M_PI / 2;
  p.sExtent = static_cast<double>(p.tileWidth) / textureSize;
  p.tExtent = static_cast<double>(p.tileHeight) / textureSize;
  return p;
}

std::vector<TexelUpload> SphereTilePlan::Uploads(int i, int j) const {
  const int last = textureSize - 1;
  const bool lastCol = j == tilesAcross - 1, lastRow = i == tilesDown - 1;
  const int x0 = static_cast<int>(j * pitchX), y0 = static_cast<int>(i * pitchY);
  // The extra column comes straight from the image, except in the last tile, where it would lie
  // outside and is copied from column 0 below.
  const int wc = lastCol ? tileWidth : tileWidth + 1;
  const int hc = lastRow ? tileHeight : tileHeight + 1;
  // The left neighbour's last content column; the image wraps left-right.
  const int leftCol = j == 0 ? imageWidth - 1 : static_cast<int>((j - 1) * pitchX + tileWidth - 1);
  // The upper neighbour's last content row; the top row repeats at the pole.
  const int topRow = i == 0 ? 0 : static_cast<int>((i - 1) * pitchY + tileHeight - 1);

  std::vector<TexelUpload> u;
  u.push_back({0, 0, x0, y0, wc, hc});
  u.push_back({last, 0, leftCol, y0, 1, hc});
  u.push_back({0, last, x0, topRow, wc, 1});
  if (lastCol) u.push_back({tileWidth, 0, 0, y0, 1, hc});
  if (lastRow) u.push_back({0, tileHeight, x0, imageHeight - 1, wc, 1});
  // The upper-left corner is needed for every tile. The other corners are already inside the wider
  // copies, except at the last column or row.
  u.push_back({last, last, leftCol, topRow, 1, 1});
  if (lastCol) u.push_back({tileWidth, last, 0, topRow, 1, 1});
  if (lastCol && lastRow) u.push_back({tileWidth, tileHeight, 0, imageHeight - 1, 1, 1});
  if (lastRow) u.push_back({last, tileHeight, leftCol, imageHeight - 1, 1, 1});
  return u;
}
