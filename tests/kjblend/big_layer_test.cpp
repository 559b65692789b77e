// A full-size layer of a wide panorama: just under 4 GiB of samples it is still a classic TIFF,
// past that a BigTIFF, and either way the blender reads back exactly the photo it holds, placed
// in the frame's far corner where the offsets are largest. The empty frame is holes, so the
// files take next to no disk and their reading costs what the photo does.
#include "kjblend/LayerReader.h"
#include "platform/run_temp_dir.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"

#include <gtest/gtest.h>

#include <vigra/stdimage.hxx>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

vigra::RGBValue<vigra::UInt8> photoPixel(int x, int y) {
  return vigra::RGBValue<vigra::UInt8>(vigra::UInt8(x * 5 + 1), vigra::UInt8(y * 3 + 2), vigra::UInt8(x ^ y));
}

// The TIFF version word: 42 classic, 43 BigTIFF (both files little-endian here).
int tiffVersion(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[4] = {};
  in.read(reinterpret_cast<char*>(header), 4);
  return header[2] | header[3] << 8;
}

TEST(BigLayer, PastFourGibibytesIsBigTiffAndReadsBackItsPhoto) {
  const struct {
    const char* name;
    vigra::Size2D canvas;  // RGBA, 8 bits a sample
    int version;
  } cases[] = {
      {"46340 x 23170: 4 294 791 200 bytes of samples", {46340, 23170}, 42},
      {"46341 x 23171: 4 295 068 844 bytes of samples", {46341, 23171}, 43},
  };
  const vigra::Size2D photo(70, 40);
  vigra::BRGBImage rgb(photo);
  vigra::BImage alpha(photo, vigra::UInt8(0));
  for (int y = 0; y < photo.y; ++y)
    for (int x = 0; x < photo.x; ++x) {
      rgb(x, y) = photoPixel(x, y);
      alpha(x, y) = (x + y) % 5 == 0 ? 0 : 255;  // holes inside the photo
    }
  const fs::path dir = platform::runTempDir() / "big-layer";
  fs::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "layer.tif";
    const vigra::Diff2D at(c.canvas.x - photo.x - 3, c.canvas.y - photo.y - 1);
    vigra::ImageExportInfo info(file.c_str());
    info.setCompression("NONE");
    info.setXResolution(150.0);
    info.setYResolution(150.0);
    info.setCanvasSize(c.canvas);
    vigra_ext::exportPlacedImageWithAlpha(rgb.upperLeft(), rgb.lowerRight(), rgb.accessor(), alpha.upperLeft(),
                                          alpha.accessor(), at, c.canvas, info);
    EXPECT_EQ(c.version, tiffVersion(file));
    EXPECT_GE(fs::file_size(file), std::uint64_t(c.canvas.x) * std::uint64_t(c.canvas.y) * 4u);

    const vigra::ImageImportInfo layerInfo(file.c_str());
    ASSERT_EQ(c.canvas, layerInfo.size());
    kjblend::CroppedLayer<vigra::UInt8> layer;
    kjblend::readCroppedLayer(layerInfo, vigra::Diff2D(0, 0), layer);
    EXPECT_EQ(vigra::Rect2D(vigra::Point2D(at), photo), layer.box());
    for (int y = 0; y < photo.y; ++y) {
      const auto& row = layer.row(at.y + y);
      ASSERT_GE(row.x0, at.x);
      ASSERT_LE(row.x1, at.x + photo.x);
      for (int px = 0; px < photo.x; ++px) {
        const int x = at.x + px;
        const bool covered = x >= row.x0 && x < row.x1 && row.cover[x - row.x0];
        ASSERT_EQ(alpha(px, y) != 0, covered) << px << "," << y;
        if (covered) {
          ASSERT_EQ(photoPixel(px, y), row.pixels[x - row.x0]) << px << "," << y;
        }
      }
    }
    fs::remove(file);
  }
}

}  // namespace
