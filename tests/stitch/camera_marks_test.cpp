// The camera's own marks, left out of the panorama. The finder on rings of rendered views
// placed at their known poses, each view carrying the same mark at the same pixels: a date
// stamp, a watermark, a speck of dust, tripod legs, and, as no mark, a clear sky that lies at
// the same pixels of every view of a level ring, and a bracket of one view. Then whole stitches
// saved 4000 x 2000: a stamped ring whose corners no other photo sees, and a fisheye set with
// the tripod in every shot.
#include "pipeline_test_support.h"

#include "bench/common/CubeViews.h"
#include "bench/common/DateStamp.h"
#include "panodata/Panorama.h"
#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/lens/ImageTypeCode.h"
#include "stitch/marks/CameraMarks.h"
#include "stitch/steps/SamplePictures.h"
#include "tests/kjblend/rgba_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846, kDeg = kPi / 180;
constexpr int kWidth = 640, kHeight = 480;
constexpr double kHfov = 75;

const CubeViews& scene() {
  static const CubeViews cube(1200);
  return cube;
}

using Mark = std::function<void(int photo, wxImage& view)>;

void blend(wxImage& img, int x, int y, const unsigned char rgb[3], double a) {
  if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight() || a <= 0) return;
  const auto mix = [a](unsigned char from, unsigned char to) {
    return static_cast<unsigned char>(std::lround(from * (1 - a) + to * a));
  };
  img.SetRGB(x, y, mix(img.GetRed(x, y), rgb[0]), mix(img.GetGreen(x, y), rgb[1]), mix(img.GetBlue(x, y), rgb[2]));
}

// A photographer's sign over the upper left: a ring and two bars in white at 55 %.
void watermark(int, wxImage& v) {
  const unsigned char white[3] = {255, 255, 255};
  for (int y = 24; y < 84; ++y)
    for (int x = 30; x < 170; ++x) {
      const double r = std::hypot(x - 60.0, y - 54.0);
      const bool ring = r >= 20 && r <= 28;
      const bool bars = (x >= 100 && x < 108) || (y >= 50 && y < 58 && x >= 100 && x < 165);
      if (ring || bars) blend(v, x, y, white, 0.55);
    }
}

// Dust on the sensor: a soft shadow that dims whatever lies behind it by up to half, where the
// next view sees the scene.
void dust(int, wxImage& v) {
  const unsigned char black[3] = {0, 0, 0};
  for (int y = 120; y < 180; ++y)
    for (int x = 500; x < 560; ++x) blend(v, x, y, black, 0.5 * std::exp(-(std::pow(x - 530.0, 2) + std::pow(y - 150.0, 2)) / 72));
}

// Striped legs rising from the lower edge, fixed in the frame.
const unsigned char kWoodLight[3] = {205, 45, 165}, kWoodDark[3] = {110, 20, 90};
void paintWood(wxImage& v, int x, int y) {
  blend(v, x, y, (x + y) / 5 % 2 ? kWoodLight : kWoodDark, 1.0);
}
void tripodLegs(int, wxImage& v) {
  const auto leg = [&](double x0, double x1, double top, double half) {
    for (int y = static_cast<int>(top); y < kHeight; ++y) {
      const double t = (y - top) / (kHeight - top), centre = x1 + (x0 - x1) * t, w = half * (0.6 + 0.4 * t);
      for (int x = static_cast<int>(centre - w); x <= static_cast<int>(centre + w); ++x) paintWood(v, x, y);
    }
  };
  leg(240, 300, 380, 12);
  leg(430, 340, 390, 12);
}

// Above 12 degrees a sky that changes with elevation alone: in a level ring it lies at the same
// pixels of every view, and every other view shows the same sky there.
void clearSky(int, wxImage& v) {
  const double f = kWidth / 2.0 / std::tan(kHfov * kDeg / 2);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double u = x + 0.5 - kWidth / 2.0, w = y + 0.5 - kHeight / 2.0;
      const double elevation = std::atan2(-w, std::hypot(u, f)) / kDeg;
      if (elevation <= 12) continue;
      const double up = (elevation - 12) / 78;
      v.SetRGB(x, y, static_cast<unsigned char>(150 - 60 * up), static_cast<unsigned char>(182 - 40 * up),
               static_cast<unsigned char>(232 - 15 * up));
    }
}

void stamp(int photo, wxImage& v) { date_stamp::draw(v, photo); }

// The pixels a mark changes in a view.
std::vector<std::uint8_t> markPixels(const Mark& mark, int photo, int visible) {
  wxImage a(kWidth, kHeight), b(kWidth, kHeight);
  unsigned char* pb = b.GetData();
  for (int k = 0; k < kWidth * kHeight * 3; ++k) pb[k] = static_cast<unsigned char>(k / 3 % 97 + 80);
  a = b.Copy();
  mark(photo, b);
  std::vector<std::uint8_t> changed(static_cast<std::size_t>(kWidth) * kHeight, 0);
  for (int k = 0; k < kWidth * kHeight; ++k)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.GetData()[3 * k + c] - b.GetData()[3 * k + c]) > visible) changed[k] = 1;
  return changed;
}

class LeftOutMarks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // Views of the scene at the given yaws (pitch 0), each carrying the mark, as JPEG at 95.
  static std::vector<std::string> writeRing(const std::string& name, const std::vector<double>& yaws, const Mark& mark) {
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "camera-marks" / name;
    fs::create_directories(folder);
    EXPECT_TRUE(scene().ok());
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < yaws.size(); ++i) {
      wxImage view = scene().view(kWidth, kHeight, kHfov, yaws[i], 0, 0);
      if (mark) mark(static_cast<int>(i), view);
      view.SetOption(wxIMAGE_OPTION_QUALITY, 95);
      paths.push_back((folder / ("view" + std::to_string(10 + i) + ".jpg")).string());
      EXPECT_TRUE(view.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_JPEG));
    }
    return paths;
  }

  static StitchParam ringParam(const std::vector<double>& yaws) {
    StitchParam param;
    for (double yaw : yaws) param.positions.push_back({float(yaw), 0.f, 0.f});
    param.HFOV = float(kHfov);
    param.VFOV = 180;
    return param;
  }

  // The count of pixels of the saved panorama that a test of colour picks, outside the rows
  // the filter leaves.
  static long countSaved(const std::string& file, const std::function<bool(const vigra::RGBValue<vigra::UInt8>&)>& pick,
                         const std::function<bool(int x, int y)>& where = nullptr) {
    const rgba_test::RgbaFile pano = rgba_test::readRgba(file);
    EXPECT_EQ(4000, pano.rgb.width());
    long count = 0;
    for (int y = 0; y < pano.rgb.height(); ++y)
      for (int x = 0; x < pano.rgb.width(); ++x)
        count += pano.alpha(x, y) && (!where || where(x, y)) && pick(pano.rgb(x, y));
    return count;
  }

  // Two panoramas alike but for noise: the same pixels shown, and those of the same colour.
  static ::testing::AssertionResult withinNoise(const std::string& one, const std::string& other) {
    const rgba_test::RgbaFile a = rgba_test::readRgba(one);
    const rgba_test::RgbaFile b = rgba_test::readRgba(other);
    if (a.rgb.size() != b.rgb.size()) return ::testing::AssertionFailure() << "the sizes differ";
    long alphaApart = 0, shown = 0;
    double apart = 0;
    for (int y = 0; y < a.rgb.height(); ++y)
      for (int x = 0; x < a.rgb.width(); ++x) {
        alphaApart += (a.alpha(x, y) != 0) != (b.alpha(x, y) != 0);
        if (!a.alpha(x, y) || !b.alpha(x, y)) continue;
        ++shown;
        for (int c = 0; c < 3; ++c) apart += std::abs(a.rgb(x, y)[c] - b.rgb(x, y)[c]);
      }
    const double mean = apart / std::max(1L, 3 * shown);
    if (alphaApart <= shown / 2000 && mean <= 0.2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << alphaApart << " pixels shown in one only, colours " << mean << " apart";
  }

  // Stitches the photos at the parameters and saves them 4000 x 2000; false on a failure.
  static bool stitchAndSave(const boost::shared_ptr<LmqData>& project, const StitchParam& param, bool leaveOutMarks,
                            const std::string& out) {
    std::ostringstream quiet;  // the remapper's progress lines would bury the test's own
    struct Restore {
      std::streambuf* out;
      ~Restore() { std::cout.rdbuf(out); }
    } restore{std::cout.rdbuf(quiet.rdbuf())};
    ParamStitchPano job(project);
    job.SetLeaveOutMarks(leaveOutMarks);
    if (!job.SetStitchParam(param)) {
      ADD_FAILURE() << job.GetFailureReason();
      return false;
    }
    if (job.Run(nullptr, nullptr) != 0) {
      ADD_FAILURE() << job.GetFailureReason();
      return false;
    }
    SavePano save(project, job.GetPanorama(), wxString::FromUTF8(out), 1, 4000, 2000);
    if (save.Run(nullptr, nullptr) != 0) {
      ADD_FAILURE() << save.GetFailureReason();
      return false;
    }
    return true;
  }
};

TEST_F(LeftOutMarks, TheFinderTellsTheCamerasMarksFromTheScene) {
  const std::vector<double> ring = {20, 65, 110, 155, 200, 245, 290, 335};
  const std::vector<double> bracket = {20, 20, 20, 65};
  struct Case {
    const char* name;
    Mark mark;
    std::vector<double> yaws;
    bool isMark;
    int visible;     // levels by which a pixel must change to show the mark
    double covered;  // of those pixels, in the photo's mask
    double spare;    // of a mask that may lie beside what the photo shows of the mark
  } cases[] = {
      // The digits that change from photo to photo leave the other photos' segments in every mask.
      {"date stamp", stamp, ring, true, 6, 0.95, 0.35},
      // Over the brightest parts of the scene a watermark is hardly there.
      {"watermark", watermark, ring, true, 6, 0.85, 0.1},
      {"dust", dust, ring, true, 32, 0.8, 0.3},
      {"tripod", tripodLegs, ring, true, 6, 0.95, 0.05},
      {"clear sky", clearSky, ring, false, 0, 0, 0},
      {"bracket of one view", nullptr, bracket, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto project = loadPhotos(writeRing(c.name, c.yaws, c.mark), kHfov);
    ParamStitchPano job(project);
    ASSERT_TRUE(job.SetStitchParam(ringParam(c.yaws))) << job.GetFailureReason();
    ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
    const auto pictures = ReadSamplePictures(pano, 640);
    const FoundMarks found = findCameraMarks(pano, PicturePointers(pictures));
    ASSERT_EQ(c.yaws.size(), found.masks.size());
    if (!c.isMark) {
      EXPECT_TRUE(found.marks.empty());
      for (const auto& mask : found.masks) EXPECT_TRUE(mask.empty());
      continue;
    }
    EXPECT_EQ(kWidth, found.width);
    EXPECT_FALSE(found.marks.empty());
    if (found.width != kWidth || found.marks.empty()) continue;
    for (std::size_t i = 0; i < c.yaws.size(); ++i) {
      SCOPED_TRACE(i);
      const std::vector<std::uint8_t> drawn = markPixels(c.mark, static_cast<int>(i), c.visible);
      const std::vector<std::uint8_t>& mask = found.masks[i];
      ASSERT_EQ(drawn.size(), mask.size());
      // The whole mark, and little of the scene beside it.
      long marked = 0, covered = 0, beside = 0, masked = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const std::size_t k = static_cast<std::size_t>(y) * kWidth + x;
          marked += drawn[k];
          covered += drawn[k] && mask[k];
          masked += mask[k];
          if (!mask[k]) continue;
          bool nearMark = false;
          for (int dy = -6; dy <= 6 && !nearMark; ++dy)
            for (int dx = -6; dx <= 6 && !nearMark; ++dx) {
              const int nx = x + dx, ny = y + dy;
              nearMark = nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight && drawn[static_cast<std::size_t>(ny) * kWidth + nx];
            }
          beside += !nearMark;
        }
      EXPECT_GE(covered, c.covered * marked) << covered << " of " << marked;
      EXPECT_LE(beside, c.spare * masked) << beside << " of " << masked;
    }
  }
}

// Near the stamp's orange, as its strokes come out of JPEG and the remap.
bool stampColoured(const vigra::RGBValue<vigra::UInt8>& p) {
  const int r = p.red() - date_stamp::kRed, g = p.green() - date_stamp::kGreen, b = p.blue() - date_stamp::kBlue;
  return r * r + g * g + b * b < 20 * 20;
}

// Eight photos 45 degrees apart: the lower right corner of each, with its stamp, lies where no
// other photo looks.
TEST_F(LeftOutMarks, AStampedRingKeepsNoStampWhereOnlyTheStampingPhotoLooks) {
  const std::vector<double> ring = {20, 65, 110, 155, 200, 245, 290, 335};
  const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "camera-marks";
  const auto stamped = loadPhotos(writeRing("ring stamped", ring, stamp), kHfov);
  const auto plain = loadPhotos(writeRing("ring plain", ring, nullptr), kHfov);
  struct Run {
    const boost::shared_ptr<LmqData>* project;
    bool leaveOut;
    const char* file;
  } runs[] = {{&stamped, true, "stamped.tif"}, {&stamped, false, "stamped-kept.tif"},
              {&plain, true, "plain.tif"}, {&plain, false, "plain-kept.tif"}};
  std::vector<long> counts;
  for (const Run& run : runs) {
    const std::string out = (folder / run.file).string();
    ASSERT_TRUE(stitchAndSave(*run.project, ringParam(ring), run.leaveOut, out)) << run.file;
    counts.push_back(countSaved(out, stampColoured));
  }
  std::cout << "stamp-coloured pixels: " << counts[0] << ", marks kept " << counts[1] << ", without stamps "
            << counts[2] << "\n";
  EXPECT_LE(counts[0], std::max(2 * counts[2], 20L));
  EXPECT_GE(counts[1], 10 * std::max(counts[2], 20L));  // the fault: every stamp shows whole

  // A set without marks comes out as it did.
  EXPECT_TRUE(withinNoise((folder / "plain.tif").string(), (folder / "plain-kept.tif").string()));
}

// A full-frame fisheye, three shots at pitch -10 and one straight up, with tripod legs at the
// same pixels of every shot: in the shots below the horizon they lie 60 degrees either side of
// the axis, where the next shot shows the same legs, down to the nadir no shot sees.
TEST_F(LeftOutMarks, ATripodInEveryFisheyeShotStaysNoFartherThanThirtyDegreesFromTheNadir) {
  constexpr double kFisheyeHfov = 150;
  const double f = kWidth / 2.0 / (kFisheyeHfov / 2 * kDeg);
  const auto direction = [&](int x, int y, double yawDeg, double pitchDeg, double out[3]) {
    const double u = x + 0.5 - kWidth / 2.0, v = y + 0.5 - kHeight / 2.0, r = std::hypot(u, v);
    const double theta = r / f, s = r > 0 ? std::sin(theta) / r : 0;
    const double cu = u * s, cv = v * s, cw = std::cos(theta);
    const double cp = std::cos(pitchDeg * kDeg), sp = std::sin(pitchDeg * kDeg);
    const double cy = std::cos(yawDeg * kDeg), sy = std::sin(yawDeg * kDeg);
    const double v2 = cp * cv - sp * cw, w2 = sp * cv + cp * cw;
    out[0] = cy * cu + sy * w2;
    out[1] = v2;
    out[2] = -sy * cu + cy * w2;
  };
  // The legs where the first shot sees them: 60 degrees either side and behind, below -47.
  std::vector<std::uint8_t> legs(static_cast<std::size_t>(kWidth) * kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double d[3];
      direction(x, y, 0, -10, d);
      const double lat = std::atan2(-d[1], std::hypot(d[0], d[2])) / kDeg, yaw = std::atan2(d[0], d[2]) / kDeg;
      for (double leg : {60.0, 180.0, -60.0})
        if (lat < -47 && std::fabs(std::remainder(yaw - leg, 360.0)) * std::cos(lat * kDeg) < 2.5)
          legs[static_cast<std::size_t>(y) * kWidth + x] = 1;
    }
  struct Shot {
    double yaw, pitch;
  } shots[] = {{0, -10}, {120, -10}, {240, -10}, {0, 90}};
  // The shots with the legs and, to count what of their colours the scene has, without.
  const auto writeShots = [&](const char* name, bool withLegs, StitchParam& param) {
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "camera-marks" / name;
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const Shot& shot : shots) {
      wxImage img(kWidth, kHeight, false);
      unsigned char* px = img.GetData();
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x, px += 3) {
          double d[3];
          direction(x, y, shot.yaw, shot.pitch, d);
          scene().colour(d[0], d[1], d[2], px);
          if (withLegs && legs[static_cast<std::size_t>(y) * kWidth + x]) paintWood(img, x, y);
        }
      img.SetOption(wxIMAGE_OPTION_QUALITY, 95);
      paths.push_back((folder / ("shot" + std::to_string(paths.size()) + ".jpg")).string());
      EXPECT_TRUE(img.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_JPEG));
      param.positions.push_back({float(shot.yaw), float(shot.pitch), 0.f});
    }
    param.HFOV = float(kFisheyeHfov);
    param.VFOV = float(kFisheyeHfov * kHeight / kWidth);
    param.IMAGETYPE = ImageType::FullFrameFisheye;
    auto project = loadPhotos(paths, kFisheyeHfov);
    LensSettings lens;
    lens.hfov = kFisheyeHfov;
    lens.vfov = param.VFOV;
    lens.imageType = ImageType::FullFrameFisheye;
    lens.cropBlock.imageWidth = lens.cropBlock.cropWidth = kWidth;
    lens.cropBlock.imageHeight = lens.cropBlock.cropHeight = kHeight;
    project->ApplyLensSettingsToAll(lens);
    return project;
  };
  ASSERT_TRUE(scene().ok());
  StitchParam param, plainParam;
  const auto project = writeShots("tripod", true, param);
  const auto plain = writeShots("no tripod", false, plainParam);
  const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "camera-marks";

  const auto wood = [](const vigra::RGBValue<vigra::UInt8>& p) {
    for (const unsigned char* c : {kWoodLight, kWoodDark}) {
      const int r = p.red() - c[0], g = p.green() - c[1], b = p.blue() - c[2];
      if (r * r + g * g + b * b < 40 * 40) return true;
    }
    return false;
  };
  const auto farFromNadir = [](int, int y) { return 90 - (y + 0.5) / 2000 * 180 > -60; };
  long far[3] = {0, 0, 0};
  const char* files[4] = {"tripod.tif", "tripod-kept.tif", "no-tripod.tif", "no-tripod-kept.tif"};
  for (int run = 0; run < 4; ++run) {
    const std::string out = (folder / files[run]).string();
    ASSERT_TRUE(stitchAndSave(run < 2 ? project : plain, run < 2 ? param : plainParam, run % 2 == 0, out));
    if (run < 3) far[run] = countSaved(out, wood, farFromNadir);
  }
  EXPECT_TRUE(withinNoise((folder / files[2]).string(), (folder / files[3]).string()));
  std::cout << "tripod-coloured pixels farther than 30 degrees from the nadir: " << far[0] << ", marks kept "
            << far[1] << ", without the tripod " << far[2] << "\n";
  EXPECT_GE(far[1], far[2] + 1000);  // the fault: legs rise to -47 degrees
  EXPECT_LE(far[0], far[2] + 50);
}

}  // namespace
