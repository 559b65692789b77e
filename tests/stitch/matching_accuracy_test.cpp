// Registration accuracy on real photographs with known geometry.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "stitch/matching/CandidateMatches.h"
#include "stitch/matching/FeatureTree.h"
#include "stitch/matching/RansacHomographyFilter.h"
#include "stitch/matching/matchFeatures.h"
#include "stitch/zsift/detectFeatures.h"

namespace {

using KeyPoints = std::vector<boost::shared_ptr<zsift::KeyPoint>>;
using Mat3 = std::array<double, 9>;
using ZerivBase::ControlPoint;

const std::string kPhotos = std::string(VELMORA_TEST_DATA) + "/photos/";

// Keeps wxWidgets initialised for the whole suite and holds the detect-and-match run that the
// tests share.
class MatchingAccuracyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_ = std::make_unique<wxInitializer>();
    wxInitAllImageHandlers();
  }
  // Released here, while the program is still running normally, instead of when static objects are
  // destroyed.
  static void TearDownTestSuite() { init_.reset(); }

  static wxImage loadGrey(const std::string& path) {
    wxImage img;
    EXPECT_TRUE(img.LoadFile(path)) << path;
    return img.ConvertToGreyscale(0.299, 0.587, 0.114);
  }

  // Detects every image and matches them all in one run, as the stitch job does.
  static std::vector<ControlPoint> matchImages(const std::vector<wxImage>& images) {
    KeyPoints all;
    // Holds one name per key point, not per image, and must stay in step with the list of key
    // points.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < images.size(); ++i) {
      KeyPoints kps = zsift::detectFeatures(static_cast<int>(i), images[i], 0, nullptr);
      EXPECT_GT(kps.size(), 100u) << "image " << i;
      for (auto& kp : kps) {
        all.push_back(kp);
        names.push_back("image" + std::to_string(i));
      }
    }
    std::vector<ControlPoint> cps;
    EXPECT_TRUE(matchFeatures(names, static_cast<int>(images.size()), all, DetectionParams{},
                              20, 40, nullptr, cps));
    return cps;
  }

  // Counts a point whichever of the two images it names first.
  static int countPair(const std::vector<ControlPoint>& cps, unsigned a, unsigned b) {
    return static_cast<int>(std::count_if(cps.begin(), cps.end(), [&](const ControlPoint& cp) {
      return (cp.image1 == a && cp.image2 == b) || (cp.image1 == b && cp.image2 == a);
    }));
  }

  // Takes a copy because nth_element reorders it. An empty list gives 1e30, so a check for a small
  // error fails instead of passing without data. With an even count the upper middle value is
  // returned: 1, 2, 3, 4 gives 3.
  static double median(std::vector<double> v) {
    if (v.empty()) return 1e30;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  }

  static std::unique_ptr<wxInitializer> init_;
};
std::unique_ptr<wxInitializer> MatchingAccuracyTest::init_;

// Applies a 3 by 3 matrix stored row by row to (x, y, 1). The division by w gives the perspective
// effect; with a last row of 0, 0, 1 it changes nothing.
void applyH(const Mat3& h, double x, double y, double& u, double& v) {
  const double w = h[6] * x + h[7] * y + h[8];
  u = (h[0] * x + h[1] * y + h[2]) / w;
  v = (h[3] * x + h[4] * y + h[5]) / w;
}

Mat3 readOpenCvMatrix(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const auto start = text.find("<data>");
  EXPECT_NE(start, std::string::npos);
  // The 6 skips the tag itself, so reading starts at the first number.
  std::istringstream data(text.substr(start + 6));
  // The classic locale keeps the decimal point a point, whatever locale the process has set.
  data.imbue(std::locale::classic());
  Mat3 h{};
  for (double& v : h) data >> v;
  return h;
}

// Checks the final control points first, then the homography the filter finds from the raw
// candidates. Medians keep a few wrong matches from deciding the result.
TEST_F(MatchingAccuracyTest, GrafHomographyAgreesWithGroundTruth) {
  const Mat3 h = readOpenCvMatrix(kPhotos + "pairs/H1to3p.xml");
  const std::vector<wxImage> images = {loadGrey(kPhotos + "pairs/graf1.png"),
                                       loadGrey(kPhotos + "pairs/graf3.png")};
  const auto cps = matchImages(images);
  std::vector<double> cpErrors;
  for (const auto& cp : cps) {
    // The matrix leads from image 0 to image 1 only, so points recorded the other way round are
    // left out.
    if (cp.image1 != 0) continue;
    double u, v;
    applyH(h, cp.x1, cp.y1, u, v);
    cpErrors.push_back(std::hypot(u - cp.x2, v - cp.y2));
  }
  ASSERT_GE(cpErrors.size(), 20u);
  EXPECT_LT(median(cpErrors), 3.0);

  // The filter on all candidate matches of image 1 to image 3, as the matcher runs it.
  KeyPoints all;
  for (int i = 0; i < 2; ++i) {
    KeyPoints kps = zsift::detectFeatures(i, images[i], 0, nullptr);
    all.insert(all.end(), kps.begin(), kps.end());
  }
  std::vector<const float*> descriptors;
  for (const auto& kp : all) descriptors.push_back(kp->descriptor.get());
  // The tree is reached without a handle, so it must be built before the search and deleted after
  // it. The descriptors are raw pointers owned by the key points in the list, which therefore has
  // to outlive the search.
  buildFeatureTree(200, descriptors.data(), static_cast<int>(all.size()), 128);
  MatchTable table(2);
  searchCandidateMatches(std::vector<std::string>(all.size(), "graf"), all, table, 20, 40,
                         nullptr);
  deleteFeatureTree();
  PointMatchList matches = table.at(0, 1), outliers;
  RansacHomographyFilter filter;
  filter.setIterations(1000);
  filter.setThreshold(4);
  filter.filterMatchesRansac(matches, outliers);
  ASSERT_GE(matches.size(), 20u);
  std::vector<double> modelErrors;
  for (const auto& m : matches) {
    double u, v, pu, pv;
    applyH(h, m->x1, m->y1, u, v);
    // The model is compared with the true matrix at the same start point, not with the matched
    // point, so the error of a single feature's position does not count directly.
    filter.bestModel().transfer(m->x1, m->y1, pu, pv);
    modelErrors.push_back(std::hypot(u - pu, v - pv));
  }
  EXPECT_LT(median(modelErrors), 3.0);
}

struct View {
  double f, cx, cy;
  Mat3 r;  // world to camera
};

// Skips the heading line and turns commas into spaces so that the stream can split the fields; a
// name therefore must not contain a space. Angles and image size are read only to reach the fields
// behind them.
std::map<std::string, View> readTruth(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::map<std::string, View> views;
  while (std::getline(in, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream ls(line);
    ls.imbue(std::locale::classic());
    std::string name;
    double yaw, pitch, roll, w, hgt;
    View v{};
    ls >> name >> yaw >> pitch >> roll >> v.f >> v.cx >> v.cy >> w >> hgt;
    for (double& x : v.r) ls >> x;
    views[name] = v;
  }
  return views;
}

// Turns a pixel into a ray, rotates it into the world and then into the other camera. The views
// differ by rotation only, so no depth is needed. With the same view on both sides the ray comes
// back unchanged and (x, y) is returned.
void project(const View& from, const View& to, double x, double y, double& u, double& v) {
  const double d[3] = {x - from.cx, y - from.cy, from.f};
  double world[3];
  // Indexing by column applies the transpose, which for a rotation is its inverse: camera to
  // world.
  for (int i = 0; i < 3; ++i)
    world[i] = from.r[0 * 3 + i] * d[0] + from.r[1 * 3 + i] * d[1] + from.r[2 * 3 + i] * d[2];
  double c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = to.r[i * 3 + 0] * world[0] + to.r[i * 3 + 1] * world[1] + to.r[i * 3 + 2] * world[2];
  u = to.f * c[0] / c[2] + to.cx;
  v = to.f * c[1] / c[2] + to.cy;
}

TEST_F(MatchingAccuracyTest, Grid6NeighboursAgreeWithTrueRotations) {
  const auto truth = readTruth(kPhotos + "grid6/truth.csv");
  // A name's position equals its image number, which is how a control point finds its view below.
  std::vector<std::string> names;
  std::vector<wxImage> images;
  for (int i = 0; i < 6; ++i) {
    names.push_back("view0" + std::to_string(i) + ".png");
    images.push_back(loadGrey(kPhotos + "grid6/" + names.back()));
  }
  ASSERT_EQ(truth.size(), 6u);
  const auto cps = matchImages(images);
  // 3 x 2 grid: views 0 1 2 on the upper row, 3 4 5 below.
  const std::vector<std::pair<unsigned, unsigned>> neighbours = {{0, 1}, {1, 2}, {3, 4}, {4, 5},
                                                                 {0, 3}, {1, 4}, {2, 5}};
  for (const auto& [a, b] : neighbours) {
    SCOPED_TRACE("views " + std::to_string(a) + " and " + std::to_string(b));
    EXPECT_GE(countPair(cps, a, b), 20);
    std::vector<double> errors;
    for (const auto& cp : cps) {
      if (!((cp.image1 == a && cp.image2 == b) || (cp.image1 == b && cp.image2 == a))) continue;
      double u, v;
      // Projects from the point's first image to its second, so either order works without
      // swapping.
      project(truth.at(names[cp.image1]), truth.at(names[cp.image2]), cp.x1, cp.y1, u, v);
      errors.push_back(std::hypot(u - cp.x2, v - cp.y2));
    }
    EXPECT_LT(median(errors), 1.0);
  }
}

// No true geometry is used for these pairs, only the number of points. Each pair gets its own run,
// so its images are always 0 and 1.
TEST_F(MatchingAccuracyTest, RotationPairsGiveEnoughPoints) {
  for (const auto& [a, b] : {std::pair<const char*, const char*>{"roofs1.jpg", "roofs2.jpg"},
                             {"leuvenA.jpg", "leuvenB.jpg"}}) {
    const auto cps = matchImages({loadGrey(kPhotos + "pairs/" + a),
                                  loadGrey(kPhotos + "pairs/" + b)});
    EXPECT_GE(countPair(cps, 0, 1), 20) << a;
  }
}

TEST_F(MatchingAccuracyTest, CropsOfOnePhotoRecoverTheirOffset) {
  const wxImage photo = loadGrey(kPhotos + "pairs/leuvenA.jpg");
  const int dx = 37, dy = 23;
  const wxImage a = photo.GetSubImage(wxRect(0, 0, 520, 420));
  // Pixel (100, 100) of a is (63, 77) in b. The photo must be at least 557 by 443 for this crop to
  // fit.
  const wxImage b = photo.GetSubImage(wxRect(dx, dy, 520, 420));
  const auto cps = matchImages({a, b});
  std::vector<double> ex, ey;
  for (const auto& cp : cps) {
    // For that pixel x1 - x2 is 37 when a comes first and -37 when b does; the sign makes both 37,
    // leaving an error of 0.
    const double sign = cp.image1 == 0 ? 1.0 : -1.0;  // b's pixel = a's pixel - offset
    ex.push_back(sign * (cp.x1 - cp.x2) - dx);
    ey.push_back(sign * (cp.y1 - cp.y2) - dy);
  }
  ASSERT_GE(cps.size(), 20u);
  // The absolute value is taken after the median, so scatter to both sides cancels out and a
  // constant shift remains visible.
  EXPECT_LT(std::fabs(median(ex)), 0.5);
  EXPECT_LT(std::fabs(median(ey)), 0.5);
}

}  // namespace
