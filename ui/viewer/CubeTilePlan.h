// How a strip of six square cube faces is cut into textures: each face scaled down to a
// whole number of tiles of one power-of-two size chosen from the face size.
#pragma once

#include <optional>

struct FaceRect {
  int x, y, width, height;
};

struct CubeTilePlan {
  int faceSize = 0;      // F: the strip's shorter side
  int textureSize = 0;   // T
  int tilesPerEdge = 0;  // n
  bool horizontal = true;  // faces side by side; a square image counts as vertical

  int ScaledFace() const { return tilesPerEdge * textureSize; }
  int TextureCount() const { return 6 * tilesPerEdge * tilesPerEdge; }
  FaceRect Face(int f) const;
};

// The texture edge for a face of F pixels: 32 up to 512 as the face grows.
int CubeTextureSize(int faceSize);

// Nothing when the image does not hold six faces of at least one tile each.
std::optional<CubeTilePlan> PlanCubeTiles(int width, int height);
