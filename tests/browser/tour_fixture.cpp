// Publishes the direction-field panorama (every pixel's colour encodes its direction) as a tour
// for the browser tests:
//   tour_fixture <folder> <resources> <name> <pan min> <pan max> [<fov min> <fov init> <fov max>]
// The field has no dark pixel, so any dark pixel on screen is the page showing through.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "publish/CPubHtml5.h"
#include "tests/publish/conversion_test_support.h"

int main(int argc, char** argv) {
  if (argc != 6 && argc != 9) {
    std::fprintf(stderr,
                 "usage: tour_fixture <folder> <resources> <name> <pan min> <pan max> "
                 "[<fov min> <fov init> <fov max>]\n");
    return 2;
  }
  publish_test::EnsureWxWithImages();
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(argv[1]) / argv[3];
  fs::create_directories(folder);
  const fs::path pano = folder / "field.png";
  if (!publish_test::fieldImage(1500).SaveFile(wxString::FromUTF8(pano.string()),
                                               wxBITMAP_TYPE_PNG))
    return 1;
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
