// The whole preview job on photo sets a user may well bring: one photo twice, a grey photo
// among colour ones, a photo with nothing to match.
#include "pipeline_test_support.h"

#include "panodata/Panorama.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"

#include <tiffio.h>
#include <vigra/impex.hxx>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

const std::string kPhotos = VELMORA_TEST_DATA "/photos/";
constexpr double kGrid6Hfov = 43.6;

// Colour bands of a TIFF, its alpha not counted; 0 when it cannot be read.
int colourBands(const std::string& file) {
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (!tif) return 0;
  uint16_t samples = 0, extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  TIFFClose(tif);
  return samples - extraCount;
}

class PipelineHostilePhotos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  void SetUp() override {
    dir = fs::path(std::getenv("VELMORA_HOME")) /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
  }

  // Runs the preview job; the test fails on a step missing from this build.
  void run(PreViewPano& job) {
    VelmoraJob(&job).Run(&progress, &sink);
    sink.drain();
    if (!sink.codes.empty()) FAIL() << "the stitch failed: " << sink.texts[0];
    ASSERT_EQ((std::vector<int>{0}), sink.doneKinds);
    EXPECT_GT(fs::file_size(job.PreviewFile()), 0u);
  }

  fs::path dir;
  RecordingProgress progress;
  EventSink sink;
};

// Copies of one photo all share one axis; the straightening must keep them level instead of
// tipping the panorama (it once came out at yaw 180, pitch -82).
TEST_F(PipelineHostilePhotos, OnePhotoTwiceStitchesLevel) {
  fs::copy_file(kPhotos + "pairs/roofs1.jpg", dir / "roofs1.jpg", fs::copy_options::overwrite_existing);
  fs::copy_file(kPhotos + "pairs/roofs1.jpg", dir / "roofs1-copy.jpg", fs::copy_options::overwrite_existing);
  auto project = loadPhotos({(dir / "roofs1.jpg").string(), (dir / "roofs1-copy.jpg").string()}, 50);
  PreViewPano job(project);
  ASSERT_NO_FATAL_FAILURE(run(job));
  EXPECT_TRUE(sink.doneTexts[0].empty()) << sink.doneTexts[0];
  ZerivBase::Panorama* pano = job.GetPanorama()->GetPanorama();
  ASSERT_EQ(2u, pano->getImageCount());
  for (unsigned i = 0; i < 2; ++i) {
    const auto& img = pano->imageAt(i);
    EXPECT_NEAR(0, std::remainder(img.getYaw(), 360.0), 1) << i;
    EXPECT_NEAR(0, img.getPitch(), 1) << i;
    EXPECT_NEAR(0, img.getRoll(), 1) << i;
  }
}

// A one-channel photo among RGB ones is stitched in colour, its grey in all three channels.
TEST_F(PipelineHostilePhotos, AGreyPhotoAmongColourOnesStitchesAsRgb) {
  wxImage grey;
  ASSERT_TRUE(grey.LoadFile(kPhotos + "grid6/view00.png"));
  grey = grey.ConvertToGreyscale();
  grey.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY);
  const std::string greyFile = (dir / "view00-grey.png").string();
  ASSERT_TRUE(grey.SaveFile(greyFile, wxBITMAP_TYPE_PNG));
  ASSERT_EQ(1, vigra::ImageImportInfo(greyFile.c_str()).numBands());
  auto project = loadPhotos({greyFile, kPhotos + "grid6/view01.png", kPhotos + "grid6/view02.png"},
                            kGrid6Hfov);
  PreViewPano job(project);
  ASSERT_NO_FATAL_FAILURE(run(job));
  for (unsigned i = 0; i < 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04u.tif", i);
    EXPECT_EQ(3, colourBands(job.GetPanorama()->tempPrefix + name)) << name;
  }
  EXPECT_EQ(3, colourBands(job.PreviewFile()));
}

// Pixels of a photo's own colour in a panorama file: red and blue far above green.
int magentaPixels(const std::string& file) {
  wxImage picture;
  if (!picture.LoadFile(wxString::FromUTF8(file))) return -1;
  const unsigned char* rgb = picture.GetData();
  int count = 0;
  for (long i = 0; i < long(picture.GetWidth()) * picture.GetHeight(); ++i, rgb += 3)
    if (rgb[0] > rgb[1] + 100 && rgb[2] > rgb[1] + 100) ++count;
  return count;
}

// A photo with nothing to match forms a group of its own: it is not placed, so neither the
// preview nor a save of it holds any of its pixels, and the finished job says so, naming it,
// and only it.
TEST_F(PipelineHostilePhotos, AUniformPhotoIsLeftOutAndNamed) {
  const std::string uniform = (dir / "wall.png").string();
  wxImage wall(800, 600);
  wall.SetRGB(wxRect(0, 0, 800, 600), 255, 0, 255);
  ASSERT_TRUE(wall.SaveFile(uniform, wxBITMAP_TYPE_PNG));
  const std::string a = kPhotos + "grid6/view00.png", b = kPhotos + "grid6/view01.png";
  auto project = loadPhotos({a, uniform, b}, kGrid6Hfov);
  unsigned wallImage = 0;
  for (const auto& entry : project->Images()) {
    if (entry.first.utf8_string() == uniform) break;
    ++wallImage;
  }
  PreViewPano job(project);
  // Layers an earlier test left in the run's folder would pass for this run's.
  const std::string prefix = job.GetPanorama()->tempPrefix;
  std::vector<std::string> layers;
  LayerNames(prefix, 3, layers);
  for (const std::string& layer : layers) fs::remove(layer);
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(run(job));
  EXPECT_FALSE(job.IsSingleGroup());
  const std::string& said = sink.doneTexts[0];
  EXPECT_NE(std::string::npos, said.find("left out")) << said;
  EXPECT_NE(std::string::npos, said.find(uniform)) << said;
  EXPECT_EQ(std::string::npos, said.find(a)) << said;
  EXPECT_EQ(std::string::npos, said.find(b)) << said;
  EXPECT_EQ((std::vector<std::string>{said}), log.warnings);

  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(i != wallImage, fs::exists(layers[i])) << layers[i];
  EXPECT_EQ(0, magentaPixels(job.PreviewFile()));

  const std::string saved = (dir / "saved.tif").string();
  SavePano save(project, job.GetPanorama(), wxString::FromUTF8(saved), 1, 1200);
  EventSink saveSink;
  RecordingProgress saveProgress;
  EXPECT_EQ(stitch_result::kOk, VelmoraJob(&save).Run(&saveProgress, &saveSink)) << save.GetFailureReason();
  saveSink.drain();
  ASSERT_EQ((std::vector<int>{1}), saveSink.doneKinds);
  EXPECT_EQ(said, saveSink.doneTexts[0]);
  EXPECT_EQ(0, magentaPixels(saved));
}

}  // namespace
