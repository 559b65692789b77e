// How an equirectangular image is cut into square textures for the sphere: each tile holds
// its content plus one border texel row and column from its neighbours (wrapping left-right),
// so that linear filtering with GL_REPEAT shows no seams between tiles.
#pragma once

#include <optional>
#include <vector>

// One sub-image upload: the image rectangle (srcX, srcY, width, height) goes to the texel
// at (texX, texY).
struct TexelUpload {
  int texX, texY, srcX, srcY, width, height;
};

struct SphereTilePlan {
  static constexpr int kStepBudget = 128;  // steps around the sphere; half of it pole to pole

  int imageWidth = 0, imageHeight = 0;
  int textureSize = 0;                   // T
  int tilesAcross = 0, tilesDown = 0;    // nx, ny
  int stepsAcross = 0, stepsDown = 0;    // qx, qy per tile
  int tileWidth = 0, tileHeight = 0;     // image pixels of content per tile
  double pitchX = 0, pitchY = 0;         // tile origins are at trunc(j * pitchX), trunc(i * pitchY)
  double tileAngleWidth = 0, tileAngleHeight = 0;  // radians
  double lonStep = 0, latStep = 0;                 // radians
  double startLon = 0, startLat = 0;               // radians
  double sExtent = 0, tExtent = 0;                 // content size / T

  int TextureCount() const { return tilesAcross * tilesDown; }
  // The uploads of tile row i, column j, content first, then borders and corners.
  std::vector<TexelUpload> Uploads(int i, int j) const;
};

// Nothing for an empty image or a texture too small to hold a border.
std::optional<SphereTilePlan> PlanSphereTiles(int width, int height, int textureSize);
