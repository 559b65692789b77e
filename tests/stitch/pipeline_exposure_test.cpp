// Photos taken with auto-exposure through a lens that darkens towards its corners: the saved
// panorama of such photos, divided by the one of the same views without those changes, is the
// gain field the blend left. It must be smooth: brightness steps become ramps, never a line.
#include "pipeline_test_support.h"

#include "bench/common/CubeViews.h"
#include "stitch/jobs/ParamStitchPano.h"
#include "stitch/jobs/SavePano.h"
#include "tests/kjblend/rgba_file.h"

#include <vigra/stdimage.hxx>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

struct Rig {
  const char* name;
  int width, height;
  double hfov;
  std::vector<StitchPosition> poses;  // yaw, pitch, roll in degrees
  // The plain views' light, scaled to leave room above, and the exposures of the auto-exposing
  // camera in stops, photo after photo.
  double light = 0.4;
  std::vector<double> stops = {0, 0.7, -0.5, 1.2, -0.8, 0.4};
};

std::vector<StitchPosition> row(int count, double pitch, double yawOffset = 0) {
  std::vector<StitchPosition> poses;
  for (int i = 0; i < count; ++i) poses.push_back({float(yawOffset + 360.0 * i / count), float(pitch), 0.f});
  return poses;
}

Rig twoRows() {
  Rig rig{"two rows", 400, 300, 60, row(8, -12)};
  for (const StitchPosition& p : row(8, 26, 22.5)) rig.poses.push_back(p);
  return rig;
}

Rig grid() {
  Rig rig{"3x2 grid", 400, 300, 45, {}};
  for (double pitch : {12.0, -8.0})
    for (double yaw : {-22.0, 0.0, 22.0}) rig.poses.push_back({float(yaw), float(pitch), float(pitch > 0 ? 3 : -3)});
  return rig;
}

double toLinear(double v) {
  v /= 255;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
unsigned char fromLinear(double v) {
  v = std::clamp(v, 0.0, 1.0);
  v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<unsigned char>(std::lround(v * 255));
}

// The view's linear light times gain(x, y).
template <class Gain>
wxImage scaled(const wxImage& view, Gain gain) {
  wxImage out = view.Copy();
  unsigned char* d = out.GetData();
  for (int y = 0; y < out.GetHeight(); ++y)
    for (int x = 0; x < out.GetWidth(); ++x)
      for (int c = 0; c < 3; ++c, ++d) *d = fromLinear(toLinear(*d) * gain(x, y));
  return out;
}

class PipelineExposure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // The rig's views as photos: plain (their light scaled to leave room above), or as an
  // auto-exposing camera with a darkening lens takes them.
  std::vector<std::string> writeViews(const Rig& rig, bool exposed) {
    static const CubeViews cube = [] {
      CubeViews c(1200);
      c.setSky(4);
      return c;
    }();
    EXPECT_TRUE(cube.ok());
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "exposure" / rig.name / (exposed ? "exposed" : "plain");
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < rig.poses.size(); ++i) {
      const StitchPosition& p = rig.poses[i];
      const wxImage view = cube.view(rig.width, rig.height, rig.hfov, p.yaw, p.pitch, p.roll);
      const double exposure = exposed ? std::exp2(rig.stops[i % rig.stops.size()]) : 1.0;
      const double halfDiagonal = std::hypot(rig.width, rig.height) / 2;
      const wxImage photo = scaled(view, [&](int x, int y) {
        const double r = std::hypot(x + 0.5 - rig.width / 2.0, y + 0.5 - rig.height / 2.0) / halfDiagonal;
        return rig.light * exposure * (exposed ? 1 - 0.35 * r * r : 1.0);
      });
      paths.push_back((folder / ("view" + std::to_string(100 + i) + ".png")).string());
      EXPECT_TRUE(photo.SaveFile(wxString::FromUTF8(paths.back()), wxBITMAP_TYPE_PNG));
    }
    return paths;
  }

  // The views stitched at their known poses and saved `width` wide, at full resolution for 0;
  // with the photos' brightness evened out or as the camera took them.
  std::string stitch(const Rig& rig, bool exposed, int width = 0, bool even = false) {
    // The remapper's progress lines would bury the test's own.
    std::ostringstream quiet;
    struct Restore {
      std::streambuf* out;
      ~Restore() { std::cout.rdbuf(out); }
    } restore{std::cout.rdbuf(quiet.rdbuf())};
    auto project = loadPhotos(writeViews(rig, exposed), rig.hfov);
    StitchParam param;
    param.positions = rig.poses;
    param.HFOV = float(rig.hfov);
    param.VFOV = 180;
    ParamStitchPano job(project);
    job.SetEvenBrightness(even);
    EXPECT_TRUE(job.SetStitchParam(param)) << job.GetFailureReason();
    if (job.Run(nullptr, nullptr) != 0) {
      ADD_FAILURE() << job.GetFailureReason();
      return {};
    }
    if (width <= 0) width = int(std::lround(rig.width * 360 / rig.hfov));
    const std::string out = (fs::path(std::getenv("VELMORA_HOME")) / "exposure" / rig.name /
                             ((exposed ? "exposed" : "plain") + std::to_string(width) + (even ? "even" : "") + ".tif"))
                                .string();
    SavePano save(project, job.GetPanorama(), wxString::FromUTF8(out), 1, width);
    if (save.Run(nullptr, nullptr) != 0) {
      ADD_FAILURE() << save.GetFailureReason();
      return {};
    }
    return out;
  }
};

using rgba_test::RgbaFile;

// Where the log gain jumps by 2 % or more within 2 pixels between two 12-pixel runs that are
// each smooth (standard deviation below 0.25 %), along rows and along columns.
struct Jumps {
  int pixels = 0;
  int lines = 0;  // groups of 5 or more jump pixels that touch
  double largest = 0;
};

// The log ratio of the two panoramas' linear light; NaN where either has no pixel or is too
// dark to tell.
vigra::FImage gainField(const RgbaFile& plain, const RgbaFile& exposed) {
  static const std::vector<double> linear = [] {
    std::vector<double> t(256);
    for (int v = 0; v < 256; ++v) t[std::size_t(v)] = toLinear(v);
    return t;
  }();
  const int w = plain.rgb.width(), h = plain.rgb.height();
  vigra::FImage gain(w, h, std::nanf(""));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!plain.alpha(x, y) || !exposed.alpha(x, y)) continue;
      double a = 0, b = 0;
      for (int c = 0; c < 3; ++c) {
        a += linear[plain.rgb(x, y)[c]];
        b += linear[exposed.rgb(x, y)[c]];
      }
      // Bright enough that a step of one 8-bit level stays well below the jumps looked for.
      if (a > 0.45 && b > 0.45) gain(x, y) = float(std::log(b / a));
    }
  return gain;
}

Jumps gainJumps(const vigra::FImage& gain) {
  const int w = gain.width(), h = gain.height();
  constexpr int kRun = 12, kGap = 2;
  const auto smooth = [&](auto at, int from) {
    double sum = 0, squares = 0;
    for (int i = 0; i < kRun; ++i) {
      const double g = at(from + i);
      if (std::isnan(g)) return false;
      sum += g;
      squares += g * g;
    }
    const double mean = sum / kRun;
    return squares / kRun - mean * mean < 0.0025 * 0.0025;
  };
  vigra::BImage jump(w, h, vigra::UInt8(0));
  Jumps j;
  const auto scan = [&](int length, auto at, auto mark) {
    for (int i = kRun; i + kGap + kRun <= length; ++i) {
      const double step = std::fabs(at(i + kGap - 1) - at(i - 1));
      if (!(step >= 0.02) || !smooth(at, i - kRun) || !smooth(at, i + kGap - 1)) continue;
      j.largest = std::max(j.largest, step);
      mark(i);
    }
  };
  for (int y = 0; y < h; ++y)
    scan(w, [&](int x) { return double(gain(x, y)); }, [&](int x) { jump(x, y) = 1; });
  for (int x = 0; x < w; ++x)
    scan(h, [&](int y) { return double(gain(x, y)); }, [&](int y) { jump(x, y) = 1; });
  // Groups of touching jump pixels.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (jump(x, y) != 1) continue;
      int size = 0;
      std::vector<vigra::Point2D> todo{{x, y}};
      jump(x, y) = 2;
      while (!todo.empty()) {
        const vigra::Point2D p = todo.back();
        todo.pop_back();
        ++size;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = p.x + dx, ny = p.y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || jump(nx, ny) != 1) continue;
            jump(nx, ny) = 2;
            todo.push_back({nx, ny});
          }
      }
      j.pixels += size;
      j.lines += size >= 5;
    }
  return j;
}

// The panorama turned by half a turn, so that where its left and right edges meet lies in the
// middle, as a viewer looking round shows it.
RgbaFile halfTurned(const RgbaFile& f) {
  const int w = f.rgb.width(), h = f.rgb.height();
  RgbaFile g{vigra::BRGBImage(w, h), vigra::BImage(w, h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      g.rgb(x, y) = f.rgb((x + w / 2) % w, y);
      g.alpha(x, y) = f.alpha((x + w / 2) % w, y);
    }
  return g;
}

// The blend's own handling of brightness steps: the photos are stitched as the camera took them.
TEST_F(PipelineExposure, TheGainFieldOfTheSavedPanoramaHasNoLine) {
  const Rig rigs[] = {{"full ring", 400, 300, 60, row(12, 0)}, twoRows(), grid()};
  for (const Rig& rig : rigs) {
    SCOPED_TRACE(rig.name);
    const std::string plain = stitch(rig, false), exposed = stitch(rig, true);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(exposed.empty());
    const RgbaFile a = rgba_test::readRgba(plain), b = rgba_test::readRgba(exposed);
    const Jumps j = gainJumps(gainField(a, b));
    EXPECT_EQ(0, j.lines) << j.pixels << " jump pixels, the largest " << j.largest;
    EXPECT_LT(j.pixels, 20) << "the largest jump " << j.largest;
    const Jumps round = gainJumps(gainField(halfTurned(a), halfTurned(b)));
    EXPECT_EQ(0, round.lines) << "half a turn round: " << round.pixels << " jump pixels, the largest " << round.largest;
    EXPECT_LT(round.pixels, 20) << "half a turn round: the largest jump " << round.largest;
  }
}

// The mean of the field over square cells `cell` pixels wide, NaN where a pixel without a
// value lies in the cell or within `reach` pixels of it.
vigra::FImage cellMeans(const vigra::FImage& field, int cell, int reach = 0) {
  const int w = field.width(), h = field.height();
  // Pixels without a value in [0, x) x [0, y).
  std::vector<int> holes(std::size_t(w + 1) * std::size_t(h + 1), 0);
  const auto at = [&](int x, int y) -> int& { return holes[std::size_t(y) * std::size_t(w + 1) + std::size_t(x)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(x + 1, y + 1) = at(x, y + 1) + at(x + 1, y) - at(x, y) + std::isnan(field(x, y));
  vigra::FImage means(w / cell, h / cell, std::nanf(""));
  for (int cy = 0; cy < means.height(); ++cy)
    for (int cx = 0; cx < means.width(); ++cx) {
      const int x0 = cx * cell - reach, y0 = cy * cell - reach, x1 = (cx + 1) * cell + reach, y1 = (cy + 1) * cell + reach;
      if (x0 < 0 || y0 < 0 || x1 > w || y1 > h || at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) > 0) continue;
      double sum = 0;
      for (int y = cy * cell; y < (cy + 1) * cell; ++y)
        for (int x = cx * cell; x < (cx + 1) * cell; ++x) sum += field(x, y);
      means(cx, cy) = float(sum / (cell * cell));
    }
  return means;
}

// The rows of a whole-sphere panorama from 36 degrees up to 9 down, where the ring below lies:
// the rest of a large one is empty and would only take memory.
RgbaFile ringBand(const std::string& path) {
  const RgbaFile whole = rgba_test::readRgba(path);
  const int w = whole.rgb.width(), h = whole.rgb.height();
  const int top = h * 3 / 10, rows = h * 11 / 20 - top;
  RgbaFile band{vigra::BRGBImage(w, rows), vigra::BImage(w, rows)};
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < w; ++x) {
      band.rgb(x, y) = whole.rgb(x, top + y);
      band.alpha(x, y) = whole.alpha(x, top + y);
    }
  return band;
}

// A ring of wide photos saved at a preview's width and at eight times it: the gain field
// must have no line at either, and the larger one's must be the smaller one's, scaled up. The
// photos are stitched as the camera took them, so that the field holds the blend's ramps.
TEST_F(PipelineExposure, TheGainFieldIsTheSameAtEverySize) {
  // Photos 800 pixels wide, which the larger panorama enlarges 3.3 times: enlarged much more,
  // a smooth sky is a stair of whole 8-bit levels, each many pixels long, and where the fine
  // bands switch from one photo's stair to the other's at a seam, the ratio steps by two
  // levels. Exposures a factor of 2 apart, and brighter than the other rigs', for that reason.
  const Rig rig{"ring at two sizes", 800, 266, 60, row(12, 8), 0.55, {0, 1}};
  constexpr int kSmall = 2000, kScale = 8;
  vigra::FImage gains[2];
  for (int i = 0; i < 2; ++i) {
    const int width = i == 0 ? kSmall : kSmall * kScale;
    SCOPED_TRACE(width);
    const std::string plain = stitch(rig, false, width), exposed = stitch(rig, true, width);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(exposed.empty());
    gains[i] = gainField(ringBand(plain), ringBand(exposed));
    const Jumps j = gainJumps(gains[i]);
    EXPECT_EQ(0, j.lines) << j.pixels << " jump pixels, the largest " << j.largest;
    EXPECT_LT(j.pixels, 20) << "the largest jump " << j.largest;
  }
  ASSERT_EQ(gains[0].width() * kScale, gains[1].width());
  ASSERT_EQ(gains[0].height() * kScale, gains[1].height());
  // Compared over cells of 4 x 4 small pixels: the 8-bit photos' rounding, enlarged eight
  // times more in the larger, is not the blend's. Cells within 32 pixels of the smaller
  // panorama's ground or frame edges are left out: its low frequencies (detail over 16 of its
  // pixels) mix ground and sky there over eight times as much of the photos as the larger's.
  constexpr int kCell = 4, kReach = 32;
  const vigra::FImage small = cellMeans(gains[0], kCell, kReach), large = cellMeans(gains[1], kCell * kScale);
  double worst = 0;
  int compared = 0, worstX = 0, worstY = 0;
  for (int y = 0; y < small.height(); ++y)
    for (int x = 0; x < small.width(); ++x) {
      const double d = std::fabs(double(small(x, y)) - large(x, y));
      if (std::isnan(d)) continue;
      ++compared;
      if (d > worst) {
        worst = d;
        worstX = x * kCell;
        worstY = y * kCell;
      }
    }
  EXPECT_GT(compared, 1000);
  EXPECT_LE(worst, 0.01) << "at " << worstX << "," << worstY << " of the " << kSmall << "-pixel panorama";
}

// How far the gain field strays from its median, p5 to p95, after a 3-pixel blur: as a factor
// of light minus one.
double gainSpread(const vigra::FImage& gain) {
  const int w = gain.width(), h = gain.height();
  constexpr int kBlur = 3;
  std::vector<double> values;
  for (int y = kBlur; y + kBlur < h; ++y)
    for (int x = kBlur; x + kBlur < w; ++x) {
      double sum = 0;
      int count = 0;
      for (int dy = -kBlur; dy <= kBlur; ++dy)
        for (int dx = -kBlur; dx <= kBlur; ++dx)
          if (!std::isnan(gain(x + dx, y + dy))) {
            sum += gain(x + dx, y + dy);
            ++count;
          }
      if (count == (2 * kBlur + 1) * (2 * kBlur + 1)) values.push_back(sum / count);
    }
  if (values.size() < 100) return std::nan("");
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) { return values[std::size_t(q * (values.size() - 1))]; };
  return std::exp(at(0.95) - at(0.5)) - std::exp(at(0.05) - at(0.5));
}

double medianGain(const vigra::FImage& gain) {
  std::vector<double> values;
  for (int y = 0; y < gain.height(); ++y)
    for (int x = 0; x < gain.width(); ++x)
      if (!std::isnan(gain(x, y))) values.push_back(gain(x, y));
  if (values.empty()) return std::nan("");
  std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// Evened out, the stepped photos through the darkening lens give the panorama of the plain
// views within a few per cent everywhere; plain views stay as they were.
TEST_F(PipelineExposure, EvenedOutTheSteppedPhotosMatchThePlainViews) {
  const Rig rigs[] = {{"full ring", 400, 300, 60, row(12, 0)}, twoRows(), grid()};
  for (const Rig& rig : rigs) {
    SCOPED_TRACE(rig.name);
    const int width = 2000;
    // As taken, the stepped photos' field spreads 65 to 120 %.
    const std::string plain = stitch(rig, false, width);
    const std::string plainEven = stitch(rig, false, width, true), exposedEven = stitch(rig, true, width, true);
    for (const std::string* p : {&plain, &plainEven, &exposedEven}) ASSERT_FALSE(p->empty());
    const RgbaFile a = rgba_test::readRgba(plain);
    const double after = gainSpread(gainField(a, rgba_test::readRgba(exposedEven)));
    const double plainShift = std::exp(medianGain(gainField(a, rgba_test::readRgba(plainEven)))) - 1;
    std::cout << rig.name << ": spread " << 100 * after << " % evened out; plain views evened out " << 100 * plainShift
              << " % brighter" << std::endl;
    EXPECT_LE(after, 0.04);
    EXPECT_LE(std::fabs(plainShift), 0.01);
  }
}

}  // namespace
