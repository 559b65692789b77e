#include "publish/CubeTiles.h"

#include <cmath>
#include <stdexcept>

#include <wx/image.h>

#include "publish/ImageSave.h"

namespace cube_tiles {

namespace {
// A level hardly finer than the phone faces (500 px) would show nothing they do not.
constexpr int kLeastLevel = 650;
constexpr int kTileQuality = 90;  // tiles are seen up close: above the library's default
}  // namespace

int finestFace(int sphereWidth) {
  if (sphereWidth <= 0) return 0;
  // A face of N pixels spans 90 degrees with N / 2 pixels a radian at its centre; the sphere
  // has width / (2 pi).
  const int face = static_cast<int>(std::ceil(sphereWidth / M_PI));
  return face > kLeastLevel ? face : 0;
}

std::vector<int> levels(int finest) {
  std::vector<int> out;
  for (int face = finest; face > kLeastLevel; face = (face + 1) / 2) out.push_back(face);
  return out;
}

std::vector<Tile> encodeFace(const wxImage& finestFace, int face, const std::vector<int>& levels) {
  std::vector<Tile> tiles;
  wxImage level = finestFace;
  for (int size : levels) {
    if (level.GetWidth() != size) level = level.Scale(size, size, wxIMAGE_QUALITY_BOX_AVERAGE);
    const int n = (size + kTileSize - 1) / kTileSize;
    for (int row = 0; row < n; ++row)
      for (int col = 0; col < n; ++col) {
        const wxRect box(col * kTileSize, row * kTileSize, std::min(kTileSize, size - col * kTileSize),
                         std::min(kTileSize, size - row * kTileSize));
        wxImage tile = level.GetSubImage(box);
        tile.SetOption(wxIMAGE_OPTION_QUALITY, kTileQuality);
        Tile t;
        t.path = std::to_string(size) + "/" + std::to_string(face) + "_" + std::to_string(row) + "_" +
                 std::to_string(col) + ".jpg";
        std::string why;
        if (!EncodeImageFor(tile, t.path, t.bytes, &why)) throw std::runtime_error(why);
        tiles.push_back(std::move(t));
      }
  }
  return tiles;
}

}  // namespace cube_tiles
