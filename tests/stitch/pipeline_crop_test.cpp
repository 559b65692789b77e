// A partial panorama saved cut to its photos: the box the photos fill, placed on its sphere by
// its tags; the whole sphere when the cut is off.
#include "pipeline_test_support.h"

#include "panodata/Panorama.h"
#include "photos/PanoramaMetadata.h"
#include "stitch/PanoramaSizes.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/VelmoraJob.h"
#include "tests/kjblend/rgba_file.h"

#include <cmath>
#include <filesystem>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

const std::string kPhotos = VELMORA_TEST_DATA "/photos/grid6/";

class PipelineCrop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }
  void run(PreViewPano& job) {
    VelmoraJob(&job).Run(&progress, &sink);
    sink.drain();
  }
  RecordingProgress progress;
  EventSink sink;
};

TEST_F(PipelineCrop, AGridIsSavedAsTheBoxItsPhotosFill) {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(kPhotos + "view0" + std::to_string(i) + ".png");
  auto project = loadPhotos(paths, 2 * std::atan(400 / 1000.071345) * 180 / M_PI);
  PreViewPano job(project);
  run(job);
  ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
  ASSERT_TRUE(IsPartialPanorama(ComputePanoramaSizes(*job.GetPanorama()->GetPanorama())));

  const fs::path folder = fs::path(job.PreviewFile()).parent_path();
  const std::string wholeFile = (folder / "whole.tif").string(), cutFile = (folder / "cut.tif").string();
  for (const auto& [file, crop] : {std::make_pair(wholeFile, false), std::make_pair(cutFile, true)}) {
    SavePano save(project, job.GetPanorama(), wxString::FromUTF8(file), 1, 2400, 1200, 100, 3);
    save.SetCropToPhotos(crop);
    run(save);
    ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
    EXPECT_EQ("", save.MetadataProblem());
  }
  const rgba_test::RgbaFile whole = rgba_test::readRgba(wholeFile), cut = rgba_test::readRgba(cutFile);
  ASSERT_EQ(2400, whole.rgb.width());
  const std::optional<SpherePlacement> wholePlace = ReadSpherePlacement(wholeFile, 2400, 1200);
  ASSERT_TRUE(wholePlace);
  EXPECT_FALSE(wholePlace->IsCut());
  const std::optional<SpherePlacement> place = ReadSpherePlacement(cutFile, cut.rgb.width(), cut.rgb.height());
  ASSERT_TRUE(place);
  EXPECT_EQ(2400, place->fullWidth);
  EXPECT_EQ(1200, place->fullHeight);

  // The cut holds the whole sphere's pixels at its place, and every photo pixel.
  int left = 2400, right = 0, top = 1200, bottom = 0;
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 2400; ++x)
      if (whole.alpha(x, y)) left = std::min(left, x), right = std::max(right, x + 1), top = std::min(top, y),
                             bottom = std::max(bottom, y + 1);
  EXPECT_LE(place->left, left);
  EXPECT_LE(place->top, top);
  EXPECT_GE(place->left + place->width, right);
  EXPECT_GE(place->top + place->height, bottom);
  // No more than 5 % beyond the box of the photos' own outline.
  EXPECT_LE(double(place->width) * place->height, 1.05 * double(right - left) * (bottom - top));
  int differing = 0;
  for (int y = 0; y < place->height; ++y)
    for (int x = 0; x < place->width; ++x)
      differing += cut.rgb(x, y) != whole.rgb(x + place->left, y + place->top) ||
                   cut.alpha(x, y) != whole.alpha(x + place->left, y + place->top);
  EXPECT_EQ(0, differing);

  // Six photos without EXIF: the count and the program, no camera.
  const PanoramaMetadata told = ReadPanoramaMetadata(cutFile);
  EXPECT_EQ(6, told.photoCount);
  EXPECT_EQ("", told.make);
  EXPECT_TRUE(told.icc.empty());
}

}  // namespace
