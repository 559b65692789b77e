// The whole preview job on real photos: six views of a 3 x 2 grid with known orientations, two
// overlapping pairs, and two photos that show different scenes.
#include "pipeline_test_support.h"

#include "panodata/Panorama.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/SavePano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"
#include "tests/kjblend/jpeg_quality.h"

#include <tiffio.h>
#include <vigra/impex.hxx>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <sstream>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

// Runs preview jobs on photos from the test data and judges them by the events, progress values
// and files they leave. The fixture's run() passes a job through VelmoraJob, fills the shared
// progress and sink, and the tests then read those two together with the project and the job's
// panorama. For the grid, recovered yaw, pitch and roll become matrices and are compared with the
// truth file pair by pair, so the frame the optimiser settled on drops out. The save that follows
// takes the panorama the preview job holds, so the preview has to succeed first.
const std::string kPhotos = VELMORA_TEST_DATA "/photos/";
constexpr double kPi = 3.14159265358979323846;

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix multiply(const Matrix& a, const Matrix& b, bool transposeA = false) {
  // The empty braces zero the matrix, which the += below relies on.
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += (transposeA ? a[k][i] : a[i][k]) * b[k][j];
  return m;
}

// Roll about the view axis, then pitch, then yaw, as the truth file composes them.
Matrix fromAngles(double yaw, double pitch, double roll) {
  const double y = yaw * kPi / 180, p = pitch * kPi / 180, r = roll * kPi / 180;
  const Matrix ry{{{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}}};
  const Matrix rx{{{1, 0, 0}, {0, std::cos(p), std::sin(p)}, {0, -std::sin(p), std::cos(p)}}};
  const Matrix rz{{{std::cos(r), std::sin(r), 0}, {-std::sin(r), std::cos(r), 0}, {0, 0, 1}}};
  // Read with row vectors, this product applies rz first and ry last; swapping factors gives a
  // different rotation as soon as two angles are non-zero.
  return multiply(rz, multiply(rx, ry));
}

// Uses trace = 1 + 2 cos(angle) on the relative rotation: identical matrices have trace 3 and give
// 0 degrees, a quarter turn has trace 1 and gives 90. Turning both inputs by one common rotation
// leaves the result unchanged. The clamp keeps rounding just past 1 from making acos return NaN.
double angleBetween(const Matrix& a, const Matrix& b) {
  const Matrix rel = multiply(a, b, true);
  const double c = std::clamp((rel[0][0] + rel[1][1] + rel[2][2] - 1) / 2, -1.0, 1.0);
  return std::acos(c) * 180 / kPi;
}

// Drops the header line and the first cell of each row, then reads the rest as numbers. A missing
// file yields an empty vector, which the caller's size check catches.
std::vector<Matrix> truthRotations() {
  std::ifstream in(kPhotos + "grid6/truth.csv");
  std::string line;
  std::getline(in, line);
  std::vector<Matrix> out;
  while (std::getline(in, line)) {
    std::stringstream row(line);
    std::string cell;
    std::vector<double> v;
    std::getline(row, cell, ',');
    while (std::getline(row, cell, ',')) v.push_back(std::stod(cell));
    if (v.size() < 17) continue;
    Matrix m;
    // The matrix lies row by row in v[8] to v[16], hence the minimum of 17 numbers; i = 5 puts
    // v[13] into m[1][2].
    for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = v[8 + i];
    out.push_back(m);
  }
  return out;
}

class PipelineEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  boost::shared_ptr<LmqData> load(const std::vector<std::string>& files, double hfov) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(kPhotos + file);
    return loadPhotos(paths, hfov);
  }

  // Runs the job; false (after skipping the test) when this build cannot remap.
  bool run(PreViewPano& job) {
    VelmoraJob(&job).Run(&progress, &sink);
    sink.drain();
    // ADD_FAILURE marks the test failed but does not end it, so callers wrap run() in ASSERT_TRUE
    // to stop there.
    if (!sink.values.empty() && sink.values[0] == stitch_result::kUnavailable) {
      ADD_FAILURE() << "an engine step is missing: " << sink.texts[0];
      return false;
    }
    return true;
  }

  // GoogleTest builds a new fixture for each test, but several run() calls within one test add to
  // the same two recorders.
  RecordingProgress progress;
  EventSink sink;
};

TEST_F(PipelineEndToEnd, Grid6PreviewMatchesTheTruth) {
  const std::vector<std::string> files = {"grid6/view00.png", "grid6/view01.png", "grid6/view02.png",
                                          "grid6/view03.png", "grid6/view04.png", "grid6/view05.png"};
  // Horizontal field of view from half the image width over the focal length, both in pixels:
  // about 43.6 degrees.
  auto project = load(files, 2 * std::atan(400 / 1000.071345) * 180 / kPi);
  PreViewPano job(project);
  ASSERT_TRUE(run(job));
  ASSERT_TRUE(sink.codes.empty()) << sink.texts[0];
  EXPECT_EQ((std::vector<int>{0}), sink.doneKinds);

  // Points on every neighbouring pair of the grid, none of them twice.
  std::map<std::pair<unsigned, unsigned>, int> perPair;
  std::set<std::tuple<unsigned, double, double, unsigned, double, double>> places;
  for (const auto& cp : project->GetControlPoints()) {
    // Ordering the two indices counts a match from 1 to 0 under the same key as one from 0 to 1.
    ++perPair[{std::min(cp.image1, cp.image2), std::max(cp.image1, cp.image2)}];
    EXPECT_TRUE(places.insert({cp.image1, cp.x1, cp.y1, cp.image2, cp.x2, cp.y2}).second)
        << cp.image1 << " (" << cp.x1 << ", " << cp.y1 << ") " << cp.image2 << " (" << cp.x2
        << ", " << cp.y2 << ")";
  }
  // With views 0 to 2 in one row and 3 to 5 in the other, these are the four side-by-side and
  // three stacked pairs; diagonals are not required. A pair without points reads as 0 from the map
  // and fails.
  for (auto pair : {std::make_pair(0u, 1u), {1u, 2u}, {3u, 4u}, {4u, 5u}, {0u, 3u}, {1u, 4u}, {2u, 5u}})
    EXPECT_GE(perPair[pair], 3) << pair.first << "-" << pair.second;

  EXPECT_TRUE(job.IsSingleGroup());
  EXPECT_EQ(6u, project->imageGroups.size());
  StitchParam saved;
  EXPECT_TRUE(job.GetPanorama()->GetStitchParam(saved));
  EXPECT_EQ(6u, saved.positions.size());

  // Orientations relative to each other, whatever the optimiser chose as the frame.
  ZerivBase::Panorama* pano = job.GetPanorama()->GetPanorama();
  ASSERT_EQ(6u, pano->getImageCount());
  const std::vector<Matrix> truth = truthRotations();
  ASSERT_EQ(6u, truth.size());
  std::vector<Matrix> found;
  for (unsigned i = 0; i < 6; ++i) {
    const auto& img = pano->imageAt(i);
    found.push_back(fromAngles(img.getYaw(), img.getPitch(), img.getRoll()));
  }
  // Compares the size of the turn between two views, in degrees, for all 15 pairs; the axis of
  // that turn is not checked.
  for (unsigned i = 0; i < 6; ++i)
    for (unsigned j = i + 1; j < 6; ++j)
      EXPECT_NEAR(angleBetween(truth[i], truth[j]), angleBetween(found[i], found[j]), 0.05) << i << "-" << j;

  // One 2000-pixel-wide layer per photo, and the blended panorama.
  for (unsigned i = 0; i < 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04u.tif", i);
    TIFF* tif = TIFFOpen((job.GetPanorama()->tempPrefix + name).c_str(), "r");
    ASSERT_NE(nullptr, tif) << name;
    uint32_t width = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFClose(tif);
    EXPECT_EQ(2000u, width) << name;
  }
  EXPECT_GT(fs::file_size(job.PreviewFile()), 0u);

  // Through detection, matching, optimisation, remapping and blending to 100; the blender
  // starts at 70, just below the remapping's last 71.
  ASSERT_FALSE(progress.values.empty());
  // Checked before the save below, because run() hands that job the same progress object.
  EXPECT_EQ(100, progress.values.back());
  for (std::size_t i = 1; i < progress.values.size(); ++i)
    EXPECT_GE(progress.values[i], progress.values[i - 1] - 1) << "at " << i;
  // Each mark must have been reported exactly; a jump over it fails.
  for (int mark : {0, 20, 40, 43, 45, 46, 70})
    EXPECT_NE(progress.values.end(), std::find(progress.values.begin(), progress.values.end(), mark)) << mark;

  // Saved as the export dialog asks: a JPEG at its quality, and the save's layers gone once
  // the blender has read them.
  const std::string savedFile = (fs::path(job.PreviewFile()).parent_path() / "savedFile.jpg").string();
  SavePano save(project, job.GetPanorama(), wxString::FromUTF8(savedFile), 1, 2400, 1200, 50, 0);
  ASSERT_TRUE(run(save));
  EXPECT_TRUE(sink.codes.empty()) << sink.texts[0];
  EXPECT_EQ(50, jpeg_test::qualityOfFile(savedFile.c_str()));
  EXPECT_EQ(2400, vigra::ImageImportInfo(savedFile.c_str()).width());
  for (unsigned i = 0; i < 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04u.tif", i);
    EXPECT_FALSE(fs::exists(job.GetPanorama()->tempPrefix + name)) << name;
  }
}

TEST_F(PipelineEndToEnd, OverlappingPairsStitchAndUnrelatedPhotosFailWithAReason) {
  struct Case {
    const char* a;
    const char* b;
    bool stitches;
  };
  const Case cases[] = {
      {"pairs/roofs1.jpg", "pairs/roofs2.jpg", true},
      {"pairs/leuvenA.jpg", "pairs/leuvenB.jpg", true},
      {"pairs/roofs1.jpg", "grid6/view00.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    auto project = load({c.a, c.b}, 50);
    PreViewPano job(project);
    // Events left from the previous pair would otherwise be taken for this one's, both here and in
    // run(), which looks at the first value.
    sink.codes.clear();
    sink.values.clear();
    sink.texts.clear();
    sink.doneKinds.clear();
    ASSERT_TRUE(run(job));
    if (c.stitches) {
      EXPECT_TRUE(sink.codes.empty()) << (sink.texts.empty() ? "" : sink.texts[0]);
      EXPECT_EQ((std::vector<int>{0}), sink.doneKinds);
      EXPECT_GT(fs::file_size(job.PreviewFile()), 0u);
    } else {
      // Exactly one failure event is demanded, and the assertion stops the test before texts[0] is
      // read if none came.
      ASSERT_EQ((std::vector<int>{qvEVENT_STITCH_FAILED}), sink.codes);
      EXPECT_FALSE(sink.texts[0].empty());
      EXPECT_TRUE(sink.doneKinds.empty());
    }
  }
}

}  // namespace
