// Every spherical panorama a stitch makes is exactly twice as wide as high, at the size asked:
// whatever width the optimiser arrives at, odd or even, and through the preview and every save
// that follows on the same document.
#include "pipeline_test_support.h"

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "panodata/PanoramaOptions.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"
#include "stitch/steps/RemapRun.h"

#include <tiffio.h>

#include <filesystem>
#include <memory>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

struct Size {
  unsigned width = 0, height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

std::ostream& operator<<(std::ostream& out, const Size& s) {
  return out << s.width << "x" << s.height;
}

Size sizeOf(const ZerivBase::PanoramaOptions& o) { return {o.width, o.height}; }

// Two photos; the optimiser arrives at `width` and leaves the orientations alone.
std::unique_ptr<StitchPanorama> documentOptimisedTo(int width) {
  ZerivBase::StitchOptimizerSteps steps = ZerivBase::defaultStitchOptimizerSteps();
  steps.panoramaScale = [width](const ZerivBase::PanoramaData&) { return width / 30000.0; };
  steps.optimize = [](ZerivBase::PanoramaData&) {};
  auto pano = std::make_unique<StitchPanorama>(steps);
  StitchInput in;
  in.fileNames = {"a.jpg", "b.jpg"};
  in.width = 800;
  in.height = 600;
  in.hfov = 66.7f;
  pano->LoadImagesAndPoints(in);
  pano->Optimize();
  return pano;
}

// Remaps at width and gives the size the layers were asked for.
Size remapAt(StitchPanorama& pano, int width) {
  Size written;
  LayerWriter writer = [&written](ZerivBase::Panorama&, AppBase::ProgressDisplay&,
                                  const ZerivBase::PanoramaOptions& o, const ZerivBase::UIntSet&,
                                  const std::string&, virProgress*) {
    written = sizeOf(o);
    EXPECT_EQ(o.outputRegion, vigra::Rect2D(0, 0, static_cast<int>(o.width), static_cast<int>(o.height)));
    EXPECT_EQ(o.hfov, 360.0);
  };
  std::string reason;
  EXPECT_EQ(stitch_result::kOk, RunRemap(pano, width, 2, "/nowhere/pano", nullptr, writer, reason))
      << reason;
  EXPECT_EQ(written, sizeOf(pano.outputOptions())) << "the document keeps the size written";
  return written;
}

TEST(SphereSize, OddAndEvenOptimiserWidthsGiveTwoToOneAtEverySize) {
  struct Case {
    int optimised;   // the width the optimiser's scale gives
    Size document;   // what the optimisation step stores
  };
  const Case cases[] = {
      {3999, {4000, 2000}}, {4000, {4000, 2000}}, {2001, {2002, 1001}},
      {1333, {1334, 667}},  {20000, {20000, 10000}}, {1, {2, 1}},
  };
  // The preview, a save at the dialog's default, typed heights 1234 and 999 (their widths twice
  // that), the sphere behind a cube of face 1000 (1666 x 1.666666667 high), and back.
  const int widths[] = {2000, 4000, 2468, 1998, 3332, 4000, 2000};
  for (const Case& c : cases) {
    SCOPED_TRACE("optimiser width " + std::to_string(c.optimised));
    const auto pano = documentOptimisedTo(c.optimised);
    EXPECT_EQ(c.document, sizeOf(pano->outputOptions()));
    EXPECT_EQ(pano->outputOptions().outputRegion, vigra::Rect2D(0, 0, static_cast<int>(c.document.width),
                                                         static_cast<int>(c.document.height)));
    for (int w : widths) {
      const auto asked = static_cast<unsigned>(w);
      EXPECT_EQ((Size{asked, asked / 2}), remapAt(*pano, w)) << "asked " << w;
    }
  }
}

TEST(SphereSize, ADocumentLeftShortOfTwoToOneIsWholeAgainAtTheNextSize) {
  // As an earlier run could leave it: one row short.
  const auto pano = documentOptimisedTo(4000);
  ZerivBase::PanoramaOptions o = pano->outputOptions();
  o.setHeight(1999);
  pano->assignOutputOptions(o);
  EXPECT_EQ((Size{2000, 1000}), remapAt(*pano, 2000));
  EXPECT_EQ((Size{4000, 2000}), remapAt(*pano, 4000));
}

// Real photos whose optimiser width comes out odd at the lens dialog's 66.7 degrees.
class SphereSizeOnPhotos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  static Size tiffSize(const std::string& path) {
    Size s;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return s;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
    TIFFClose(tif);
    return s;
  }
};

TEST_F(SphereSizeOnPhotos, PreviewAndSavesAreTwoToOne) {
  const std::string photos = VELMORA_TEST_DATA "/photos/";
  const std::vector<std::vector<std::string>> sets = {
      {"grid6/view00.png", "grid6/view01.png", "grid6/view02.png", "grid6/view03.png",
       "grid6/view04.png", "grid6/view05.png"},
      {"pairs/roofs1.jpg", "pairs/roofs2.jpg"},
  };
  const fs::path out = platform::runTempDir() / "sphere-size";
  fs::create_directories(out);
  for (const auto& set : sets) {
    SCOPED_TRACE(set[0]);
    std::vector<std::string> paths;
    for (const auto& f : set) paths.push_back(photos + f);
    auto project = loadPhotos(paths, 66.7);
    PreViewPano preview(project);
    RecordingProgress progress;
    EventSink sink;
    VelmoraJob(&preview).Run(&progress, &sink);
    sink.drain();
    ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
    EXPECT_EQ((Size{2000, 1000}), tiffSize(preview.PreviewFile()));
    for (int height : {2000, 1001}) {
      const std::string file = (out / ("saved" + std::to_string(height) + ".tif")).string();
      SavePano save(project, preview.GetPanorama(), wxString::FromUTF8(file), 1, 2 * height,
                    height);
      VelmoraJob(&save).Run(&progress, &sink);
      sink.drain();
      ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
      EXPECT_EQ((Size{2u * height, static_cast<unsigned>(height)}), tiffSize(file));
    }
  }
}

}  // namespace
