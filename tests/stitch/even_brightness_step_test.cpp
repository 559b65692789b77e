// The brightness step as the stitch jobs run it: starting values from the photos' EXIF data,
// and the switch that leaves the document as the camera's photos give it.
#include "pipeline_test_support.h"

#include "bench/common/SnowField.h"
#include "bench/common/SteppedViews.h"
#include "panodata/Panorama.h"
#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/steps/EvenBrightnessStep.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

class EvenBrightnessStep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // The two rows of stepped views with a darkening lens, as PNG files.
  std::vector<std::string> writeViews(std::vector<stepped_views::View>& views, stepped_views::Camera& camera) {
    views = stepped_views::twoRows();
    const double steps[] = {0, 0.8, -0.6, 0.3, -0.4, 0.5, 0.9, -0.2};
    for (std::size_t i = 0; i < views.size(); ++i) views[i].eev = steps[i];
    camera.vb = -0.3;
    StitchPanorama pano;
    stepped_views::placeViews(pano, views, camera);
    const auto pictures = stepped_views::render(pano, views, camera);
    // Each test its own folder: CTest runs them side by side.
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "stepped" /
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      wxImage image(pictures[i].width, pictures[i].height);
      unsigned char* d = image.GetData();
      for (float v : pictures[i].rgb) *d++ = static_cast<unsigned char>(std::lround(v * 255));
      paths.push_back((folder / ("view" + std::to_string(10 + i) + ".png")).string());
      EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_PNG));
    }
    return paths;
  }

  // The views' own orientations as the saved parameters of a stitch.
  static StitchParam paramOf(const std::vector<stepped_views::View>& views, const stepped_views::Camera& camera) {
    StitchParam param;
    for (const auto& v : views) param.positions.push_back({float(v.yaw), float(v.pitch), 0.f});
    param.HFOV = float(camera.hfov);
    param.VFOV = 180;
    return param;
  }
};

TEST_F(EvenBrightnessStep, StartsFromTheExifExposureOnlyWhereEveryPhotoHasOne) {
  std::vector<stepped_views::View> views;
  stepped_views::Camera camera;
  auto project = loadPhotos(writeViews(views, camera), camera.hfov);
  struct Shot {
    const char *time, *aperture;
    long iso;
  };
  const Shot shots[] = {{"1/125", "8/1", 200}, {"1/250", "56/10", 100}, {"2/1", "28/10", 400}};
  const double expected[] = {std::log2(64.0 * 125) - 1, std::log2(31.36 * 250), std::log2(7.84 / 2) - 2};
  unsigned k = 0;
  for (const auto& entry : project->Images()) {
    const Shot& s = shots[k++ % 3];
    Exiv2::ExifData exif;
    exif["Exif.Photo.ExposureTime"] = Exiv2::URationalValue(Exiv2::URational(0, 1));
    exif["Exif.Photo.ExposureTime"].setValue(s.time);
    exif["Exif.Photo.FNumber"] = Exiv2::URationalValue(Exiv2::URational(0, 1));
    exif["Exif.Photo.FNumber"].setValue(s.aperture);
    exif["Exif.Photo.ISOSpeedRatings"] = static_cast<uint16_t>(s.iso);
    entry.second->setExifData(exif);
  }
  const std::vector<double> start = ExifStartExposures(*project);
  ASSERT_EQ(start.size(), project->ImageCount());
  for (std::size_t i = 0; i < start.size(); ++i) EXPECT_NEAR(start[i], expected[i % 3], 1e-5) << i;  // EXIF numbers are read as floats

  // One photo without its ISO: no photo starts from the camera.
  Exiv2::ExifData partial = project->GetFirstImage()->getExifData();
  partial.erase(partial.findKey(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings")));
  project->GetFirstImage()->setExifData(partial);
  EXPECT_TRUE(ExifStartExposures(*project).empty());
}

// One photo's EXIF says 1e9 s: it is not believed, the log names it, and the photo takes the
// exposure its overlaps give on the scale of the others' EXIF values.
TEST_F(EvenBrightnessStep, DoesNotBelieveAnExifExposureThePixelsContradict) {
  std::vector<stepped_views::View> views;
  stepped_views::Camera camera;
  const std::vector<std::string> paths = writeViews(views, camera);
  const StitchParam param = paramOf(views, camera);
  auto project = loadPhotos(paths, camera.hfov);
  unsigned k = 0;
  for (const auto& entry : project->Images()) {
    // f/8 at ISO 100: EV 10 + the view's step is 64 / 2^(10 + step) seconds.
    const double seconds = k == 3 ? 1e9 : 64.0 / std::exp2(10 + views[k].eev);
    Exiv2::ExifData exif;
    exif["Exif.Photo.ExposureTime"] = Exiv2::URationalValue(
        Exiv2::URational(static_cast<uint32_t>(std::lround(seconds * (k == 3 ? 1 : 1e6))), k == 3 ? 1 : 1000000));
    exif["Exif.Photo.FNumber"] = Exiv2::URationalValue(Exiv2::URational(8, 1));
    exif["Exif.Photo.ISOSpeedRatings"] = static_cast<uint16_t>(100);
    entry.second->setExifData(exif);
    ++k;
  }
  ParamStitchPano job(project);
  job.SetEvenBrightness(false);
  ASSERT_TRUE(job.SetStitchParam(param)) << job.GetFailureReason();
  ASSERT_EQ(0, job.Optimize(nullptr));
  const std::string line = EvenOutBrightness(*project, *job.GetPanorama());
  EXPECT_NE(line.find("EXIF exposure not believed"), std::string::npos) << line;
  EXPECT_NE(line.find("view13.png"), std::string::npos) << line;
  const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
  for (unsigned i = 0; i < pano.getImageCount(); ++i)
    EXPECT_NEAR(pano.imageAt(i).getExposureValue(), 10 + views[i].eev, 0.12) << i;
  EXPECT_NEAR(pano.outputOptions().outputExposureValue, 10.0, 0.12);
}

// Off, the document keeps every photo's camera values and the output exposure, exactly as a
// stitch without the step; on, the step fills them in from the overlaps.
TEST_F(EvenBrightnessStep, TheSwitchDecidesWhetherTheDocumentChanges) {
  std::vector<stepped_views::View> views;
  stepped_views::Camera camera;
  const std::vector<std::string> paths = writeViews(views, camera);
  const StitchParam param = paramOf(views, camera);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    auto project = loadPhotos(paths, camera.hfov);
    ParamStitchPano job(project);
    job.SetEvenBrightness(on);
    ASSERT_TRUE(job.SetStitchParam(param)) << job.GetFailureReason();
    ASSERT_EQ(0, job.Optimize(nullptr));
    const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
    const ZerivBase::SrcPanoImage defaults;
    double spread = 0;
    for (unsigned i = 0; i < pano.getImageCount(); ++i) {
      const ZerivBase::SrcPanoImage& img = pano.imageAt(i);
      if (!on) {
        EXPECT_EQ(img.getExposureValue(), defaults.getExposureValue());
        EXPECT_EQ(img.getWhiteBalanceRed(), defaults.getWhiteBalanceRed());
        EXPECT_EQ(img.getWhiteBalanceBlue(), defaults.getWhiteBalanceBlue());
        EXPECT_EQ(img.getRadialVigCorrCoeff(), defaults.getRadialVigCorrCoeff());
        EXPECT_EQ(img.getEMoRParams(), defaults.getEMoRParams());
      }
      spread = std::max(spread, std::fabs(img.getExposureValue() - pano.imageAt(0).getExposureValue()));
    }
    if (on) {
      EXPECT_GT(spread, 0.5);
      EXPECT_LT(pano.imageAt(0).getRadialVigCorrCoeff()[1], -0.1);
    } else {
      EXPECT_EQ(pano.outputOptions().outputExposureValue, ZerivBase::PanoramaOptions().outputExposureValue);
    }
  }
}

// Snowfield photos from a camera with the sRGB curve, not the mean curve the fit starts from,
// their exposures stepped up to 1.2 EV either way, through a lens that darkens its corners: the
// curve fitted first does not rise throughout, and the exposures must still come out right.
TEST_F(EvenBrightnessStep, FindsTheStepsThroughAnotherCameraCurve) {
  const snow_field::Scene scene;
  const std::vector<clear_sky::Pose> poses = snow_field::twoRows();
  constexpr int kWidth = 260, kHeight = 195;
  constexpr double kHfov = 60, kVb = -0.35;
  const double steps[] = {0, 1.2, -0.8, 0.4, -1.2, 0.6, 1.0, -0.3, 0.2, -0.6};
  const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "stepped" /
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(folder);
  std::vector<std::string> paths;
  std::vector<double> truth;
  for (std::size_t i = 0; i < poses.size(); ++i) {
    truth.push_back(steps[i % 10]);
    wxImage photo = scene.photo(kWidth, kHeight, kHfov, poses[i]);
    unsigned char* d = photo.GetData();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const double dx = x + 0.5 - kWidth / 2.0, dy = y + 0.5 - kHeight / 2.0;
        const double r2 = (dx * dx + dy * dy) / (kWidth * kWidth / 4.0 + kHeight * kHeight / 4.0);
        const double gain = 0.6 * std::exp2(-truth[i]) * (1 + kVb * r2);
        for (int c = 0; c < 3; ++c, ++d) {
          const double v = *d / 255.0;
          const double light = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
          *d = static_cast<unsigned char>(std::lround(stepped_views::srgbOf(light * gain) * 255));
        }
      }
    paths.push_back((folder / ("snow" + std::to_string(10 + i) + ".png")).string());
    ASSERT_TRUE(photo.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_PNG));
  }
  StitchParam param;
  for (const auto& p : poses) param.positions.push_back({float(p.yaw), float(p.pitch), float(p.roll)});
  param.HFOV = float(kHfov);
  param.VFOV = 180;
  auto project = loadPhotos(paths, kHfov);
  ParamStitchPano job(project);
  job.SetEvenBrightness(true);
  ASSERT_TRUE(job.SetStitchParam(param)) << job.GetFailureReason();
  ASSERT_EQ(0, job.Optimize(nullptr));
  const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
  ASSERT_EQ(pano.getImageCount(), truth.size());
  // Exposures relative to their mean: the output exposure is the mean.
  double found = 0, shot = 0;
  for (unsigned i = 0; i < truth.size(); ++i) {
    found += pano.imageAt(i).getExposureValue() / truth.size();
    shot += truth[i] / truth.size();
  }
  double sum = 0, worst = 0;
  for (unsigned i = 0; i < truth.size(); ++i) {
    const double off = std::fabs((pano.imageAt(i).getExposureValue() - found) - (truth[i] - shot));
    sum += off;
    worst = std::max(worst, off);
  }
  EXPECT_LE(sum / truth.size(), 0.05);
  EXPECT_LE(worst, 0.1);
  EXPECT_NEAR(pano.imageAt(0).getRadialVigCorrCoeff()[1], kVb, 0.05);
}

}  // namespace
