// The cube of a tour as tiles in levels up to the panorama's own detail, beside the fixed
// faces: the viewer loads the level its zoom needs and only the tiles in view.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class wxImage;

namespace cube_tiles {

constexpr int kTileSize = 512;

// The finest level's face for a sphere of this width: its centre holds as many pixels a
// degree as the sphere's equator. 0 where the phone faces hold nearly that much: no tiles.
int finestFace(int sphereWidth);

// The faces of the levels, finest first, each half the one before, while clearly larger than
// the phone faces.
std::vector<int> levels(int finest);

// One tile, encoded, and the path below the tiles folder it goes to.
struct Tile {
  std::string path;  // "<level>/<face>_<row>_<col>.jpg"
  std::string bytes;
};

// The tiles of cube face `face` (0..5) at every level, from the face at the finest level.
// Throws std::runtime_error when a tile cannot be encoded.
std::vector<Tile> encodeFace(const wxImage& finestFace, int face, const std::vector<int>& levels);

}  // namespace cube_tiles
