// The optimisation step against control points that the aligned panorama contradicts: points
// made from views under known orientations, and look-alikes planted between views that do not
// overlap, which agree with one homography within their pair as a clear sky's matches do.
#include "pipeline_test_support.h"

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "bench/common/ClearSky.h"
#include "panodata/Panorama.h"
#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/steps/OptimizeStep.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace pipeline_test;
using clear_sky::Pose;
using ZerivBase::ControlPoint;
using ZerivBase::CPVector;

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr double kHfov = 60;

// A ring of eight views 45 degrees apart and a second row of four below, each pair that
// overlaps joined by points of scene points both see.
struct Views {
  std::vector<Pose> poses;
  CPVector points;

  // seenAs: where a pair's points put one of its photos, when not where it was shot.
  using SeenAs = std::function<Pose(unsigned self, unsigned other, const Pose& shot)>;
  explicit Views(bool lowerRow = true, const SeenAs& seenAs = nullptr) {
    for (int i = 0; i < 8; ++i) poses.push_back({45.0 * i, 5, 0});
    if (lowerRow)
      for (int i = 0; i < 4; ++i) poses.push_back({90.0 * i + 22.5, -35, i == 2 ? 2.0 : 0.0});
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> azimuth(0, 360), elevation(-60, 30);
    std::vector<std::vector<int>> perPair(poses.size(), std::vector<int>(poses.size(), 0));
    for (int k = 0; k < 6000; ++k) {
      const double a = azimuth(rng) * clear_sky::kDeg, e = elevation(rng) * clear_sky::kDeg;
      const double dir[3] = {std::cos(e) * std::sin(a), -std::sin(e), std::cos(e) * std::cos(a)};
      std::vector<std::pair<unsigned, vigra::Point2D>> seen;
      std::vector<std::pair<double, double>> at(poses.size());
      std::vector<unsigned> in;
      for (unsigned i = 0; i < poses.size(); ++i)
        if (project(poses[i], dir, at[i].first, at[i].second)) in.push_back(i);
      for (std::size_t p = 0; p + 1 < in.size(); ++p)
        for (std::size_t q = p + 1; q < in.size(); ++q) {
          const unsigned i = in[p], j = in[q];
          if (perPair[i][j]++ >= 20) continue;
          if (!seenAs) {
            points.emplace_back(i, at[i].first, at[i].second, j, at[j].first, at[j].second);
            continue;
          }
          double xi, yi, xj, yj;
          if (project(seenAs(i, j, poses[i]), dir, xi, yi) && project(seenAs(j, i, poses[j]), dir, xj, yj))
            points.emplace_back(i, xi, yi, j, xj, yj);
        }
    }
  }

  static bool project(const Pose& pose, const double dir[3], double& x, double& y) {
    const clear_sky::Matrix c = clear_sky::cameraToWorld(pose);
    const double cx = c[0] * dir[0] + c[3] * dir[1] + c[6] * dir[2];
    const double cy = c[1] * dir[0] + c[4] * dir[1] + c[7] * dir[2];
    const double cz = c[2] * dir[0] + c[5] * dir[1] + c[8] * dir[2];
    if (cz <= 0) return false;
    const double f = kWidth / 2.0 / std::tan(kHfov * clear_sky::kDeg / 2);
    x = f * cx / cz + kWidth / 2.0 - 0.5;
    y = f * cy / cz + kHeight / 2.0 - 0.5;
    return x >= 0 && y >= 0 && x <= kWidth - 1 && y <= kHeight - 1;
  }
};

// Look-alikes between views a and b: count points that one shift maps from a to b, as the same
// stretch of sky and horizon seen in two directions gives.
CPVector lookAlikes(unsigned a, unsigned b, int count, double dx, double dy) {
  CPVector out;
  std::mt19937 rng(a * 31 + b);
  std::uniform_real_distribution<double> x(60, kWidth - 60 - std::fabs(dx)), y(60, kHeight - 60 - std::fabs(dy));
  for (int k = 0; k < count; ++k) {
    const double x1 = x(rng) + std::max(0.0, -dx), y1 = y(rng) + std::max(0.0, -dy);
    out.emplace_back(a, x1, y1, b, x1 + dx, y1 + dy);
  }
  return out;
}

std::vector<Pose> posesOf(const ZerivBase::Panorama& pano) {
  std::vector<Pose> found;
  for (unsigned i = 0; i < pano.getImageCount(); ++i)
    found.push_back({pano.imageAt(i).getYaw(), pano.imageAt(i).getPitch(), pano.imageAt(i).getRoll()});
  return found;
}

bool sameEnds(const ControlPoint& a, const ControlPoint& b) {
  return a.image1 == b.image1 && a.image2 == b.image2 && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 &&
         a.y2 == b.y2;
}

bool contains(const CPVector& points, const ControlPoint& cp) {
  return std::any_of(points.begin(), points.end(), [&](const ControlPoint& p) { return sameEnds(p, cp); });
}

class ContradictedPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }

  // Photos without pixels named as the views, holding the given points.
  static boost::shared_ptr<LmqData> projectWith(const CPVector& points) {
    auto project = projectOf(12, kWidth, kHeight);
    project->SetHfovOnAll(kHfov);
    project->SetControlPoints(points);
    return project;
  }
};

TEST_F(ContradictedPoints, PlantedLookAlikesAreDroppedAndEveryPhotoIsPlaced) {
  const Views views;
  struct Case {
    const char* name;
    CPVector planted;
    bool wholePairs;  // the planted points are all of their pairs
  };
  CPVector threePairs = lookAlikes(0, 2, 9, -420, 6);
  for (const CPVector& more : {lookAlikes(3, 6, 12, 380, -10), lookAlikes(8, 10, 7, -300, 40)})
    threePairs.insert(threePairs.end(), more.begin(), more.end());
  const Case cases[] = {
      {"one pair 90 degrees apart", lookAlikes(1, 3, 10, -430, 4), true},
      {"three pairs", threePairs, true},
      {"one look-alike among true points", {ControlPoint(0, 700, 300, 1, 640, 310)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPVector points = views.points;
    points.insert(points.end(), c.planted.begin(), c.planted.end());
    auto project = projectWith(points);
    PreViewPano job(project);
    RecordingProgress progress;
    LogCapture log;
    ASSERT_EQ(stitch_result::kOk, job.Optimize(&progress)) << job.GetFailureReason();

    // The project, which the control-point editor shows, holds none of them.
    const CPVector kept = project->GetControlPoints();
    for (const ControlPoint& cp : c.planted) EXPECT_FALSE(contains(kept, cp)) << cp.image1 << "-" << cp.image2;
    const CPVector dropped = job.GetPanorama()->DroppedControlPoints();
    for (const ControlPoint& cp : c.planted) EXPECT_TRUE(contains(dropped, cp));
    EXPECT_EQ(c.planted.size(), dropped.size());
    EXPECT_EQ(points.size() - c.planted.size(), kept.size());
    EXPECT_LE(dynamic_cast<const StitchPanorama&>(*job.GetPanorama()->GetPanorama()).reRuns, 2);
    // The log names the photos whose points went.
    const std::string a = "/photos/img" + std::string(c.planted[0].image1 < 10 ? "0" : "") +
                          std::to_string(c.planted[0].image1) + ".jpg";
    const auto named = std::find_if(log.messages.begin(), log.messages.end(), [&](const std::string& line) {
      return line.find(a) != std::string::npos && line.find(c.wholePairs ? "the whole pair" : "kept)") != std::string::npos;
    });
    EXPECT_NE(log.messages.end(), named) << a;

    const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
    for (const double e : clear_sky::rotationErrors(views.poses, posesOf(pano))) EXPECT_LT(e, 0.05);
    for (const ControlPoint& cp : pano.allControlPoints()) EXPECT_LT(cp.error, 1.0);
    EXPECT_TRUE(job.IsSingleGroup());
    EXPECT_TRUE(log.warnings.empty()) << log.warnings[0];
  }
}

// Re-running the optimisation after a drop costs as much as the first run: a set whose points
// all agree gets no second one, and the same panorama as without the check, bit for bit.
TEST_F(ContradictedPoints, PointsThatAllAgreeGiveTheSamePanoramaWithOneOptimisation) {
  const Views views;
  const auto run = [&views](bool check, int& optimisations) {
    ZerivBase::StitchOptimizerSteps steps = ZerivBase::defaultStitchOptimizerSteps();
    if (!check) steps.contradicted = nullptr;
    const auto optimize = steps.optimize;
    steps.optimize = [&optimisations, optimize](ZerivBase::PanoramaData& pano) {
      ++optimisations;
      optimize(pano);
    };
    auto pano = std::make_unique<StitchPanorama>(steps);
    StitchInput input;
    for (int i = 0; i < 12; ++i) input.fileNames.push_back("view" + std::to_string(i));
    input.width = kWidth;
    input.height = kHeight;
    input.hfov = float(kHfov);
    input.controlPoints = &views.points;
    pano->LoadImagesAndPoints(input);
    pano->Optimize();
    return pano;
  };
  int with = 0, without = 0;
  const auto checked = run(true, with), plain = run(false, without);
  EXPECT_EQ(1, with);
  EXPECT_EQ(1, without);
  EXPECT_TRUE(checked->droppedPoints.empty());
  EXPECT_EQ(0, checked->reRuns);
  EXPECT_EQ(plain->allControlPoints(), checked->allControlPoints());
  for (unsigned i = 0; i < 12; ++i) {
    const auto a = plain->variableTableOfImage(i), b = checked->variableTableOfImage(i);
    for (const auto& [name, variable] : a) EXPECT_EQ(variable.getValue(), b.at(name).getValue()) << i << " " << name;
  }
  EXPECT_EQ(plain->cpErrorMax, checked->cpErrorMax);
}

// Points that no panorama can satisfy leave nothing to stitch: the step says so, and the
// project keeps the points as matched.
TEST_F(ContradictedPoints, PointsThatNoPanoramaFitsFailTheStepWithAReason) {
  CPVector points;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> x(0, kWidth - 1), y(0, kHeight - 1);
  for (unsigned a = 0; a < 4; ++a)
    for (int k = 0; k < 12; ++k) points.emplace_back(a, x(rng), y(rng), a + 1, x(rng), y(rng));
  auto project = projectWith(points);
  PreViewPano job(project);
  RecordingProgress progress;
  EXPECT_EQ(stitch_result::kStepFailed, job.Optimize(&progress));
  EXPECT_NE(std::string::npos, job.GetFailureReason().find("no consistent panorama")) << job.GetFailureReason();
  EXPECT_EQ(points.size(), project->GetControlPoints().size());
}

}  // namespace

namespace {

// One photo's points spoilt before the optimiser, or those two neighbours share with the rest
// (their own agree): those photos alone are left out, named, and the others are placed as
// without them.
TEST_F(ContradictedPoints, PhotosWithSpoiltPointsAreTheOnlyOnesLeftOut) {
  const Views views;
  using Spoil = std::function<void(double&, double&, std::mt19937&)>;
  const Spoil random = [](double& x, double& y, std::mt19937& rng) {
    x = std::uniform_real_distribution<double>(0, kWidth - 1)(rng);
    y = std::uniform_real_distribution<double>(0, kHeight - 1)(rng);
  };
  const struct {
    const char* name;
    std::set<unsigned> bad;
    Spoil spoil;
    const char* named;
  } cases[] = {
      {"random points", {3}, random, "left out of the panorama: /photos/img03.jpg"},
      {"far outside the photo", {3}, [](double& x, double&, std::mt19937&) { x = 1e9; },
       "left out of the panorama: /photos/img03.jpg"},
      {"two that agree only with each other", {3, 4}, random,
       "left out of the panorama: /photos/img03.jpg, /photos/img04.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(3);
    CPVector points = views.points;
    for (ControlPoint& cp : points) {
      const bool first = c.bad.count(cp.image1) > 0, second = c.bad.count(cp.image2) > 0;
      if (first == second) continue;  // the others' own points, or the spoilt photos'
      if (first) c.spoil(cp.x1, cp.y1, rng);
      if (second) c.spoil(cp.x2, cp.y2, rng);
    }
    auto project = projectWith(points);
    PreViewPano job(project);
    RecordingProgress progress;
    LogCapture log;
    ASSERT_EQ(stitch_result::kOk, job.Optimize(&progress)) << job.GetFailureReason();
    const auto groups = job.GetImageGroups();
    ASSERT_EQ(2u, groups.size());
    EXPECT_TRUE(groups[0] == c.bad || groups[1] == c.bad);
    ASSERT_EQ(1u, log.warnings.size());
    EXPECT_NE(std::string::npos, log.warnings[0].find(c.named)) << log.warnings[0];
    const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
    std::vector<Pose> wanted, found;
    for (unsigned i = 0; i < views.poses.size(); ++i) {
      if (c.bad.count(i)) continue;
      wanted.push_back(views.poses[i]);
      found.push_back(posesOf(pano)[i]);
    }
    for (const double e : clear_sky::rotationErrors(wanted, found)) EXPECT_LT(e, 0.05);
  }
}

// A lens typed wrongly leaves every pair a little off together: the panorama is made, and the
// user is told how far apart its points are left. Far beyond what a lens does, it is refused.
TEST_F(ContradictedPoints, PairsOffTogetherAreMadeAndTheUserIsToldHowFar) {
  const Views views;
  for (const double shift : {6.0, 15.0, 40.0}) {
    SCOPED_TRACE(shift);
    CPVector points = views.points;
    for (ControlPoint& cp : points) cp.x2 += shift;
    auto project = projectWith(points);
    PreViewPano job(project);
    RecordingProgress progress;
    LogCapture log;
    // So far off, the loops stay open by more than any lens explains: not a panorama.
    if (shift > 20) {
      EXPECT_NE(stitch_result::kOk, job.Optimize(&progress));
      EXPECT_NE(std::string::npos, job.GetFailureReason().find("does not close")) << job.GetFailureReason();
      continue;
    }
    ASSERT_EQ(stitch_result::kOk, job.Optimize(&progress)) << job.GetFailureReason();
    EXPECT_TRUE(job.IsSingleGroup());
    EXPECT_EQ(points.size(), project->GetControlPoints().size());
    const StitchDocument& document = *job.GetPanorama();
    const bool far = document.WorstPairMiss() > 3;
    ASSERT_EQ(far ? 1u : 0u, log.warnings.size()) << document.WorstPairMiss();
    if (far) {
      EXPECT_NE(std::string::npos, log.warnings[0].find("px apart")) << log.warnings[0];
    }
  }
}

}  // namespace

namespace {

Pose turnedBy(const Pose& pose, double yaw) { return {pose.yaw + yaw, pose.pitch, pose.roll}; }

// The points two photos share agree with each other, but put them 12 degrees off what the
// rest say. With a row below, the loop through it blames that pair, and every photo is placed;
// in a single ring nothing can be blamed, and the panorama is not called made.
TEST_F(ContradictedPoints, APairThatPutsItsPhotosOffTheRestIsDroppedOrTheRingIsRefused) {
  for (const bool lowerRow : {true, false}) {
    SCOPED_TRACE(lowerRow ? "with a row below" : "a single ring");
    const Views views(lowerRow, [](unsigned self, unsigned other, const Pose& shot) {
      return self == 3 && other == 2 ? turnedBy(shot, -12) : shot;
    });
    auto project = projectOf(unsigned(views.poses.size()), kWidth, kHeight);
    project->SetHfovOnAll(kHfov);
    project->SetControlPoints(views.points);
    PreViewPano job(project);
    RecordingProgress progress;
    LogCapture log;
    const int result = job.Optimize(&progress);
    if (!lowerRow) {
      EXPECT_NE(stitch_result::kOk, result);
      const std::string reason = job.GetFailureReason();
      EXPECT_NE(std::string::npos, reason.find("does not close by 12.")) << reason;
      for (const char* photo : {"/photos/img02.jpg", "/photos/img03.jpg"})
        EXPECT_NE(std::string::npos, reason.find(photo)) << reason;
      EXPECT_EQ(views.points.size(), project->GetControlPoints().size()) << "the points stay";
      continue;
    }
    ASSERT_EQ(stitch_result::kOk, result) << job.GetFailureReason();
    EXPECT_TRUE(job.IsSingleGroup());
    const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
    for (const double e : clear_sky::rotationErrors(views.poses, posesOf(pano))) EXPECT_LT(e, 0.05);
  }
}

// A single ring whose points do not close: no pair can be blamed, so the panorama is not
// called made, and the user is told by how much the loop stays open and between which photos.
TEST_F(ContradictedPoints, ARingThatDoesNotCloseIsNotCalledMade) {
  for (const double gap : {3.0, 6.0}) {
    SCOPED_TRACE(gap);
    // The points of the pair that closes the ring put its last photo turned.
    const Views views(false, [&](unsigned self, unsigned other, const Pose& shot) {
      return self == 7 && other == 0 ? turnedBy(shot, gap) : shot;
    });
    auto project = projectOf(8, kWidth, kHeight);
    project->SetHfovOnAll(kHfov);
    project->SetControlPoints(views.points);
    PreViewPano job(project);
    RecordingProgress progress;
    LogCapture log;
    EXPECT_NE(stitch_result::kOk, job.Optimize(&progress));
    const std::string reason = job.GetFailureReason();
    EXPECT_NE(std::string::npos, reason.find("does not close by " + std::to_string(int(gap)) + ".")) << reason;
    EXPECT_NE(std::string::npos, reason.find("/photos/img07.jpg")) << reason;
    EXPECT_NE(std::string::npos, reason.find("/photos/img00.jpg")) << reason;
  }
}

// The same ring closed: made, every photo in place.
TEST_F(ContradictedPoints, ARingThatClosesIsMade) {
  const Views views(false);
  auto project = projectOf(8, kWidth, kHeight);
  project->SetHfovOnAll(kHfov);
  project->SetControlPoints(views.points);
  PreViewPano job(project);
  RecordingProgress progress;
  ASSERT_EQ(stitch_result::kOk, job.Optimize(&progress)) << job.GetFailureReason();
  const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
  for (const double e : clear_sky::rotationErrors(views.poses, posesOf(pano))) EXPECT_LT(e, 0.05);
}

}  // namespace

namespace {

// Three pairs of a single ring have most of their points on something that puts one photo
// 2 degrees off (a near post seen from a pupil off the axis), the rest on the far scene: the
// loop closes only with those pairs' far points. They decide, and every photo is placed.
TEST_F(ContradictedPoints, PairsWhoseFewerPointsCloseTheRingAreJudgedByThem) {
  const Views far(false);
  const auto nearPair = [](unsigned a, unsigned b) { return std::min(a, b) % 2 == 1 && std::max(a, b) == std::min(a, b) + 1; };
  const Views near(false, [&](unsigned self, unsigned other, const Pose& shot) {
    return nearPair(self, other) && self > other ? turnedBy(shot, 2) : shot;
  });
  CPVector points;
  std::map<std::pair<unsigned, unsigned>, int> farKept;
  for (const ControlPoint& cp : far.points) {
    // A third of the far points of those pairs stay.
    if (nearPair(cp.image1, cp.image2) && farKept[{cp.image1, cp.image2}]++ % 3 != 0) continue;
    points.push_back(cp);
  }
  CPVector planted;
  for (const ControlPoint& cp : near.points)
    if (nearPair(cp.image1, cp.image2)) planted.push_back(cp);
  points.insert(points.end(), planted.begin(), planted.end());
  auto project = projectOf(8, kWidth, kHeight);
  project->SetHfovOnAll(kHfov);
  project->SetControlPoints(points);
  PreViewPano job(project);
  RecordingProgress progress;
  LogCapture log;
  ASSERT_EQ(stitch_result::kOk, job.Optimize(&progress)) << job.GetFailureReason();
  EXPECT_TRUE(job.IsSingleGroup());
  const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
  for (const double e : clear_sky::rotationErrors(far.poses, posesOf(pano))) EXPECT_LT(e, 0.05);
  const CPVector kept = project->GetControlPoints();
  for (const ControlPoint& cp : planted) EXPECT_FALSE(contains(kept, cp)) << cp.image1 << "-" << cp.image2;
}

}  // namespace

namespace {

// What the points after the optimiser blamed for a loop is named with how far it held the
// others apart; a photo left out for it is not also called one without points.
TEST_F(ContradictedPoints, WhatHeldALoopOpenIsNamedWithHowFar) {
  auto project = projectOf(4, kWidth, kHeight);
  const std::string notice = HeldApartNotice(*project, {{2, 2, 7.46}, {0, 1, 4.2}});
  EXPECT_NE(std::string::npos, notice.find("/photos/img02.jpg: its points held the others 7.5 px apart")) << notice;
  EXPECT_NE(std::string::npos, notice.find("between /photos/img00.jpg and /photos/img01.jpg: they held the others 4.2 px"))
      << notice;
  EXPECT_TRUE(HeldApartNotice(*project, {}).empty());
}

}  // namespace

namespace {

// A loop the check before the optimiser leaves open, blaming nothing, is judged by the points
// after it: made where they agree at a lens that does not bend the pairs' own points; a pair,
// or a photo all of whose pairs, stand out are taken out and named; an even spread is refused.
TEST_F(ContradictedPoints, ALoopLeftOpenIsJudgedByThePointsAfterTheOptimiser) {
  // Photo 3 put turned by its points with the photos the table gives.
  struct Case {
    const char* name;
    std::vector<std::pair<unsigned, double>> fewAndTurned;  // photo 3's pair with that other photo, and its turn
    bool made;
    HeldApart held;  // what is named; first > 7: nothing
  } cases[] = {
      {"a ring that closes", {}, true, {9, 9, 0}},
      {"a pair of few points 6 degrees off", {{2, 6.0}}, true, {2, 3, 0}},
      {"a photo whose pairs of few points disagree", {{2, 3.0}, {4, -3.0}}, true, {3, 3, 0}},
      {"a ring 6 degrees open, spread evenly", {{2, 6.0}}, false, {9, 9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool even = !c.made;
    const Views views(false, [&](unsigned self, unsigned other, const Pose& shot) {
      for (const auto& [with, turn] : c.fewAndTurned)
        if (self == 3 && other == with) return turnedBy(shot, turn);
      return shot;
    });
    // The turned pairs keep 5 points, or every pair as many as the fewest has, for an even
    // spread.
    std::map<std::pair<unsigned, unsigned>, int> all, kept;
    for (const ControlPoint& cp : views.points) ++all[{cp.image1, cp.image2}];
    int fewest = 1 << 30;
    for (const auto& entry : all) fewest = std::min(fewest, entry.second);
    CPVector points;
    for (const ControlPoint& cp : views.points) {
      const unsigned other = cp.image1 == 3 ? cp.image2 : cp.image2 == 3 ? cp.image1 : 99;
      const bool few = std::any_of(c.fewAndTurned.begin(), c.fewAndTurned.end(),
                                   [&](const auto& f) { return f.first == other; });
      int& count = kept[{cp.image1, cp.image2}];
      if ((even && count >= fewest) || (few && !even && count >= 5)) continue;
      ++count;
      points.push_back(cp);
    }
    ZerivBase::StitchOptimizerSteps steps = ZerivBase::defaultStitchOptimizerSteps();
    steps.pairLoops = [](const ZerivBase::PanoramaData& pano) {
      ZerivBase::PairCheck check = ZerivBase::checkPairLoops(pano);
      check = ZerivBase::PairCheck();
      check.openLoop = {0, 1, 2, 3, 4, 5, 6, 7};
      check.openByDegrees = 1;
      return check;
    };
    StitchPanorama pano(steps);
    StitchInput input;
    for (int i = 0; i < 8; ++i) input.fileNames.push_back("view" + std::to_string(i));
    input.width = kWidth;
    input.height = kHeight;
    input.hfov = float(kHfov);
    input.controlPoints = &points;
    pano.LoadImagesAndPoints(input);
    pano.Optimize();
    EXPECT_EQ(c.made, pano.openLoop.empty());
    EXPECT_EQ(c.made, pano.pointsAgree);
    if (c.held.first > 7) {
      EXPECT_TRUE(pano.heldApart.empty());
    } else {
      ASSERT_EQ(1u, pano.heldApart.size());
      EXPECT_EQ(c.held.first, pano.heldApart[0].first);
      EXPECT_EQ(c.held.second, pano.heldApart[0].second);
      EXPECT_GT(pano.heldApart[0].pixels, 3.0);
    }
    if (!c.made) continue;
    std::vector<Pose> wanted, found;
    for (unsigned i = 0; i < 8; ++i) {
      if (c.held.photoLeftOut() && i == c.held.first) continue;
      wanted.push_back(views.poses[i]);
      found.push_back({pano.imageAt(i).getYaw(), pano.imageAt(i).getPitch(), pano.imageAt(i).getRoll()});
    }
    for (const double e : clear_sky::rotationErrors(wanted, found)) EXPECT_LT(e, 0.05);
  }
}

}  // namespace
