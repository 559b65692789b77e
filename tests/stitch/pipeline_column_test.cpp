// The preview job on a vertical panorama: six portraits from a phone at one yaw, pitch -60 to
// +65. The optimiser takes the first photo as level; straightening must stand the column
// upright whichever photo that is.
#include "pipeline_test_support.h"

#include "bench/common/PhoneSphere.h"
#include "panodata/Panorama.h"
#include "stitch/jobs/PreViewPano.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

class PipelineColumn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }
};

TEST_F(PipelineColumn, AColumnStandsUprightWhicheverPhotoComesFirst) {
  const phone_sphere::Phone phone;
  std::vector<phone_sphere::Shot> column;
  for (double pitch = -60; pitch <= 65; pitch += 25) column.push_back({{12, pitch, 0}, 0});
  // Nothing in the poses tells how high the column's middle was shot: it ends level.
  double middle = 0;
  for (const auto& shot : column) middle += shot.pose.pitch / column.size();

  for (std::size_t first = 0; first < column.size(); ++first) {
    SCOPED_TRACE("photo " + std::to_string(first) + " first");
    std::vector<phone_sphere::Shot> shots(column.begin() + first, column.end());
    shots.insert(shots.end(), column.begin(), column.begin() + first);
    const fs::path folder = fs::path(std::getenv("VELMORA_HOME")) / "column" / std::to_string(first);
    const std::vector<std::string> paths = phone_sphere::write(folder, phone, shots);
    ASSERT_EQ(shots.size(), paths.size()) << "the room's photographs are missing";

    PreViewPano job(loadPhotos(paths, phone_sphere::shownHfov(phone)));
    ASSERT_EQ("", failureOf(job));
    const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
    ASSERT_EQ(shots.size(), pano.getImageCount());
    for (unsigned i = 0; i < pano.getImageCount(); ++i) {
      const ZerivBase::SrcPanoImage& image = pano.imageAt(i);
      EXPECT_NEAR(shots[i].pose.pitch - middle, image.getPitch(), 1.0) << i;
      // Held level: the file, stored a quarter turned, rolls by as much.
      EXPECT_NEAR(0, std::remainder(image.getRoll() - 90, 360.0), 1.0) << i;
    }
  }
}

}  // namespace
