/*
 * Plans how a strip of six cube faces is split into square textures. PlanCubeTiles takes the
 * shorter side as the face size and rejects strips too short for six faces; Face then locates one
 * face within the strip.
 */
#include "ui/viewer/CubeTilePlan.h"

#include <algorithm>

int CubeTextureSize(int faceSize) {
  if (faceSize >= 1024) return 512;
  if (faceSize >= 512) return 256;
  if (faceSize >= 256) return 128;
  if (faceSize >= 128) return 64;
  return 32;
}

FaceRect CubeTilePlan::Face(int f) const {
  if (horizontal) return {f * faceSize, 0, faceSize, faceSize};
  return {0, f * faceSize, faceSize, faceSize};
}

std::optional<CubeTilePlan> PlanCubeTiles(int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  CubeTilePlan p;
  p.faceSize = std::min(width, height);
  p.horizontal = width > height;
  p.textureSize = CubeTextureSize(p.faceSize);
  // A face of 600 gets textures of 256 and 2 tiles per edge, so it is scaled to 512.
  p.tilesPerEdge = p.faceSize / p.textureSize;
  const int length = p.horizontal ? width : height;
  // Every face must lie inside the strip, and a face below one tile would draw nothing.
  if (length / 6 < p.faceSize || p.tilesPerEdge < 1) return std::nullopt;
  return p;
}
