// Matching on several threads: the control points, their order and the progress reports
// are those of one thread, with the homography filter's seed held fixed.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <memory>
#include <string>
#include <vector>

#include "stitch/matching/matchFeatures.h"
#include "stitch/zsift/detectFeatures.h"
#include "zeriv_utils/virProgress.h"

namespace {

using KeyPoints = std::vector<boost::shared_ptr<zsift::KeyPoint>>;
using ZerivBase::ControlPoint;

class Recording : public virProgress {
 public:
  // A negative cancelAtCheck never cancels. Otherwise that many checks answer no and each later
  // one answers yes: with 150, the 151st check is the first to cancel.
  explicit Recording(int cancelAtCheck) : cancelAt_(cancelAtCheck) {}
  bool Update(int percent, int) override {
    values.push_back(percent);
    return true;
  }
  bool IsCancelled() override { return cancelAt_ >= 0 && checks_++ >= cancelAt_; }
  std::vector<int> values;

 private:
  int cancelAt_;
  int checks_ = 0;
};

class MatchingThreads : public ::testing::Test {
 protected:
  // Detection runs once for the suite, and each run matches the same key points. The wxInitializer
  // comes first because the image handlers and loading rely on wx being initialised.
  static void SetUpTestSuite() {
    init_ = std::make_unique<wxInitializer>();
    wxInitAllImageHandlers();
    for (int i = 0; i < 6; ++i) {
      wxImage img;
      const std::string path = std::string(VELMORA_TEST_DATA) + "/photos/grid6/view0" +
                               std::to_string(i) + ".png";
      ASSERT_TRUE(img.LoadFile(path)) << path;
      for (auto& kp : zsift::detectFeatures(i, img.ConvertToGreyscale(0.299, 0.587, 0.114), 0,
                                            nullptr)) {
        kps_.push_back(kp);
        // One name per key point, not per image, so names_ stays parallel to kps_.
        names_.push_back("view" + std::to_string(i));
      }
    }
  }
  static void TearDownTestSuite() {
    kps_.clear();
    names_.clear();
    init_.reset();
  }

  struct Run {
    std::vector<ControlPoint> points;
    std::vector<int> progress;
  };
  // Each run gets its own Recording, so the count of checks starts again at zero and a cancel
  // falls at the same check number whatever the thread count.
  static Run match(int threads, int cancelAtCheck) {
    MatchSettings settings;
    settings.threads = threads;
    // A constant seed keeps the filter's random choices equal between runs, leaving the thread
    // count as the only difference.
    settings.seed = [] { return 20261215u; };
    Recording progress(cancelAtCheck);
    Run run;
    // A cancelled run must return true as well, with the points found so far.
    EXPECT_TRUE(matchFeatures(names_, 6, kps_, DetectionParams{}, 20, 40, &progress,
                              run.points, settings));
    run.progress = progress.values;
    return run;
  }

  static std::unique_ptr<wxInitializer> init_;
  static KeyPoints kps_;
  static std::vector<std::string> names_;
};
std::unique_ptr<wxInitializer> MatchingThreads::init_;
KeyPoints MatchingThreads::kps_;
std::vector<std::string> MatchingThreads::names_;

TEST_F(MatchingThreads, SameControlPointsInTheSameOrderOnAnyThreadCount) {
  // A whole run, and one cancelled part-way through the search.
  for (int cancelAt : {-1, 150}) {
    const Run one = match(1, cancelAt);
    // Guards against an empty comparison: two runs without points would agree trivially.
    EXPECT_GT(one.points.size(), 100u) << "cancel at " << cancelAt;
    for (int threads : {2, 8}) {
      const Run many = match(threads, cancelAt);
      // This must stop the test on a mismatch, since the loop below indexes both lists by the
      // first one's size.
      ASSERT_EQ(many.points.size(), one.points.size()) << threads << " threads";
      for (std::size_t i = 0; i < one.points.size(); ++i) {
        const ControlPoint& a = one.points[i];
        const ControlPoint& b = many.points[i];
        // Coordinates are compared without tolerance and position by position, so a mere
        // reordering fails too.
        EXPECT_TRUE(a.image1 == b.image1 && a.image2 == b.image2 && a.x1 == b.x1 &&
                    a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a == b)
            << threads << " threads, point " << i;
      }
      EXPECT_EQ(many.progress, one.progress) << threads << " threads";
    }
  }
}

}  // namespace
