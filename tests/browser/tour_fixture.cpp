// Publishes the direction-field panorama (every pixel's colour encodes its direction) as a tour
// for the browser tests:
//   tour_fixture <folder> <resources> <name> <pan min> <pan max> [<fov min> <fov init> <fov max>]
//                [height=<rows>] [box=<pan lo>,<pan hi>,<tilt lo>,<tilt hi>]
// The field has no dark pixel, so any dark pixel on screen is the page showing through; with a
// box only that part of the sphere (in the viewer's angles) holds the field, the rest is black,
// as a partial panorama is saved.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "publish/CPubHtml5.h"
#include "tests/publish/conversion_test_support.h"

namespace {

struct Box {
  double panLo, panHi, tiltLo, tiltHi;
};

// Blackens every pixel outside the box: pan 0 at the middle column, tilt > 0 down.
void keepOnly(wxImage& image, const Box& box) {
  const int w = image.GetWidth(), h = image.GetHeight();
  unsigned char* px = image.GetData();
  for (int y = 0; y < h; ++y) {
    const double tilt = (y + 0.5) * 180.0 / h - 90;
    for (int x = 0; x < w; ++x) {
      const double pan = (x + 0.5) * 360.0 / w - 180;
      if (pan < box.panLo || pan > box.panHi || tilt < box.tiltLo || tilt > box.tiltHi)
        std::memset(px + (static_cast<size_t>(y) * w + x) * 3, 0, 3);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> options;
  while (argc > 6 && std::strchr(argv[argc - 1], '=')) options.insert(options.begin(), argv[--argc]);
  if (argc != 6 && argc != 9) {
    std::fprintf(stderr,
                 "usage: tour_fixture <folder> <resources> <name> <pan min> <pan max> "
                 "[<fov min> <fov init> <fov max>] [height=<rows>] [box=<pan lo>,<pan hi>,<tilt lo>,<tilt hi>]\n");
    return 2;
  }
  int height = 1500;
  bool boxed = false;
  Box box{};
  for (const std::string& o : options) {
    if (o.rfind("height=", 0) == 0) {
      height = std::atoi(o.c_str() + 7);
    } else if (o.rfind("box=", 0) == 0 &&
               std::sscanf(o.c_str() + 4, "%lf,%lf,%lf,%lf", &box.panLo, &box.panHi, &box.tiltLo, &box.tiltHi) == 4) {
      boxed = true;
    } else {
      std::fprintf(stderr, "tour_fixture: unknown option %s\n", o.c_str());
      return 2;
    }
  }
  publish_test::EnsureWxWithImages();
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(argv[1]) / argv[3];
  fs::create_directories(folder);
  const fs::path pano = folder / "field.png";
  wxImage field = publish_test::fieldImage(height);
  if (boxed) keepOnly(field, box);
  if (!field.SaveFile(wxString::FromUTF8(pano.string()), wxBITMAP_TYPE_PNG)) return 1;
  Html5PublishParams p;
  p.panoPath = pano.string();
  p.tourName = argv[3];
  p.outputDir = (folder / "Html5").string();
  p.panRange = {std::atof(argv[4]), 0, std::atof(argv[5])};
  p.tiltRange = {-90, 0, 90};
  p.fovRange = {10, 70, 100};
  if (argc == 9) p.fovRange = {std::atof(argv[6]), std::atof(argv[7]), std::atof(argv[8])};
  return CPubHtml5().Publish(p, argv[2], nullptr) == 0 ? 0 : 1;
}
