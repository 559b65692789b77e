// The preview job on a phone's photo sphere: portraits stored on their side, one straight up
// and one straight down, auto-exposed, the pupil ahead of the point the phone turns about.
// Every photo is placed where it was taken and the sphere stands upright.
#include "pipeline_test_support.h"

#include "bench/common/PhoneSphere.h"
#include "panodata/Panorama.h"
#include "stitch/jobs/PreViewPano.h"

#include <vigra/impex.hxx>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace pipeline_test;
namespace fs = std::filesystem;

namespace {

using clear_sky::Matrix;
using clear_sky::Pose;

// Each found pose against the truth once the panorama's turn about its vertical is taken out,
// degrees: a sphere that leans shows in every photo. The turn is the mean over the photos
// that are not near a pole, where yaw and roll trade places.
std::vector<double> uprightErrors(const std::vector<Pose>& truth, const std::vector<Pose>& found) {
  double sin = 0, cos = 0;
  for (std::size_t i = 0; i < truth.size(); ++i)
    if (std::fabs(truth[i].pitch) < 60) {
      sin += std::sin((found[i].yaw - truth[i].yaw) * clear_sky::kDeg);
      cos += std::cos((found[i].yaw - truth[i].yaw) * clear_sky::kDeg);
    }
  const Matrix turn = clear_sky::cameraToWorld({std::atan2(sin, cos) / clear_sky::kDeg, 0, 0});
  std::vector<double> errors;
  for (std::size_t i = 0; i < truth.size(); ++i)
    errors.push_back(clear_sky::angleOf(clear_sky::multiply(
        clear_sky::transposed(clear_sky::multiply(turn, clear_sky::cameraToWorld(truth[i]))),
        clear_sky::cameraToWorld(found[i]))));
  return errors;
}

class PipelinePhoneSphere : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initToolkit(); }
};

TEST_F(PipelinePhoneSphere, EveryPhotoIsPlacedAndTheSphereStandsUpright) {
  const phone_sphere::Phone phone;
  const std::vector<phone_sphere::Shot> shots = phone_sphere::shots();
  const std::vector<std::string> paths = phone_sphere::write(fs::path(std::getenv("VELMORA_HOME")) / "phone-sphere", phone);
  ASSERT_EQ(shots.size(), paths.size()) << "the room's photographs are missing";
  // Read as the EXIF orientation shows them: portrait.
  auto project = loadPhotos(paths, phone_sphere::shownHfov(phone));
  ASSERT_EQ(phone.shortSide, project->GetFirstImage()->getWidth());

  PreViewPano job(project);
  ASSERT_EQ("", failureOf(job));
  EXPECT_TRUE(job.IsSingleGroup());

  const ZerivBase::Panorama& pano = *job.GetPanorama()->GetPanorama();
  ASSERT_EQ(shots.size(), pano.getImageCount());
  std::vector<Pose> truth, found;
  for (unsigned i = 0; i < pano.getImageCount(); ++i) {
    const ZerivBase::SrcPanoImage& image = pano.imageAt(i);
    // The document holds the photo as the file stores it, turned a quarter from the one shown.
    EXPECT_EQ(vigra::Size2D(phone.longSide, phone.shortSide), image.getSize()) << i;
    found.push_back({image.getYaw(), image.getPitch(), image.getRoll() - 90});
    truth.push_back(shots[i].pose);
  }
  const std::vector<double> errors = uprightErrors(truth, found);
  for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_LT(errors[i], 0.3) << "photo " << i;

  // The whole sphere, as the preview shows it.
  const vigra::ImageImportInfo preview(job.PreviewFile().c_str());
  EXPECT_EQ(2 * preview.height(), preview.width());
}

}  // namespace
