// Photos examined side by side for the job's detection loop: each photo's points are those a
// detection of that photo alone finds, bit for bit and in the same order, whichever thread and
// detector (one that served other photos before) examined it; a failing photo fails alone.
#include "pipeline_test_support.h"

#include "stitch/steps/DetectFeatures.h"
#include "stitch/steps/DetectionAhead.h"
#include "stitch/zsift/KeyPoint.h"
#include "stitch/zsift/SiftDetector.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace pipeline_test;

namespace {

bool samePoints(const std::vector<boost::shared_ptr<zsift::KeyPoint>>& a,
                const std::vector<boost::shared_ptr<zsift::KeyPoint>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const zsift::KeyPoint& p = *a[i];
    const zsift::KeyPoint& q = *b[i];
    if (p.x != q.x || p.y != q.y || p.scale != q.scale || p.orientation != q.orientation ||
        std::memcmp(p.descriptor.get(), q.descriptor.get(), 128 * sizeof(float)) != 0)
      return false;
  }
  return true;
}

class DetectionAheadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }
};

TEST_F(DetectionAheadTest, EveryPhotoGetsWhatItsOwnDetectionFinds) {
  const std::string photos = std::string(VELMORA_TEST_DATA) + "/photos/";
  // More photos than threads, so that detectors serve photos of other sizes in turn.
  auto project = loadPhotos({photos + "grid6/view00.png", photos + "pairs/roofs1.jpg",
                             photos + "grid6/view02.png", photos + "pairs/leuvenA.jpg",
                             photos + "grid6/view04.png"},
                            45.0);
  std::vector<OriginalImage*> list;
  for (const auto& entry : project->Images()) list.push_back(entry.second);
  ASSERT_EQ(5u, list.size());

  DetectionAhead ahead;
  ahead.Start(list, 2);
  for (OriginalImage* photo : list) {
    std::unique_ptr<PhotoDetection> found = ahead.Take(photo);
    ASSERT_TRUE(found) << photo->GetFileName();
    // One thread, as each of the two: a team's list comes in no defined order.
    zsift::SiftDetector fresh(1);
    const PhotoDetection alone = ExaminePhoto(*photo, &fresh);
    EXPECT_EQ(0, found->rc) << found->reason;
    EXPECT_EQ(alone.key, found->key);
    EXPECT_GT(found->points.size(), 100u);
    EXPECT_TRUE(samePoints(alone.points, found->points)) << photo->GetFileName();
    EXPECT_FALSE(ahead.Take(photo)) << "taken twice";
  }
  ahead.Stop();
  EXPECT_FALSE(ahead.Take(list[0])) << "nothing is left after a stop";
}

TEST_F(DetectionAheadTest, AnUnreadablePhotoFailsAloneAndTheOthersStillCome) {
  const std::string photos = std::string(VELMORA_TEST_DATA) + "/photos/";
  auto project = loadPhotos({photos + "grid6/view00.png", photos + "grid6/view01.png"}, 45.0);
  std::vector<OriginalImage*> list;
  for (const auto& entry : project->Images()) list.push_back(entry.second);
  auto missing = std::make_unique<FakePhoto>("/photos/not-there.jpg", 800, 600);
  list.insert(list.begin() + 1, missing.get());

  DetectionAhead ahead;
  ahead.Start(list, 3);
  std::unique_ptr<PhotoDetection> first = ahead.Take(list[0]);
  std::unique_ptr<PhotoDetection> broken = ahead.Take(list[1]);
  std::unique_ptr<PhotoDetection> last = ahead.Take(list[2]);
  ASSERT_TRUE(first && broken && last);
  EXPECT_EQ(0, first->rc);
  EXPECT_NE(0, broken->rc);
  EXPECT_FALSE(broken->reason.empty());
  EXPECT_EQ(0, last->rc);
  EXPECT_GT(last->points.size(), 100u);
}

}  // namespace
