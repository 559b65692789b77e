/*
 * Turns the key points of all photos into control points and stores them in the project. The
 * points are gathered into one list, each marked with its photo's number, and matched in the frame
 * of the crop. The matches are then moved into photo pixels and joined by the points set by hand.
 * A failure or a cancel returns before the project's list is touched.
 */
#include "stitch/steps/MatchFeatures.h"

#include "photos/OriginalImage.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/StitchProgress.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/matching/FisheyeFeatureTransform.h"
#include "stitch/matching/matchFeatures.h"
#include "zeriv_utils/virProgress.h"

#include <wx/log.h>

#include <vector>

void CropOrigin(const CropBlock& crop, float& dx, float& dy) {
  // Centre 1500 with radius 1200.5 gives 299, the fraction being cut off; centre 1000 with radius
  // 1200 gives -200, which becomes 0.
  const int left = static_cast<int>(crop.circleCenterX - crop.circleRadius);
  const int top = static_cast<int>(crop.circleCenterY - crop.circleRadius);
  dx = left > 0 ? static_cast<float>(left) : 0.f;
  dy = top > 0 ? static_cast<float>(top) : 0.f;
}

int MatchProjectFeatures(LmqData& project, const DetectionParams& params, virProgress* progress,
                         ZerivBase::CPVector& jobPoints, std::string& reason) {
  // jobPoints is not filled on this path; a caller that needs the stored points must take them
  // from the project.
  if (!project.autoMatch) {
    if (progress) progress->Update(stitch_progress::kMatchingEnd, -1);
    return stitch_result::kOk;
  }

  std::vector<boost::shared_ptr<zsift::KeyPoint>> keyPoints;
  std::vector<std::string> names;
  MatchSettings settings;
  settings.note = [](const std::string& line) { wxLogMessage("%s", wxString::FromUTF8(line)); };
  // The seed is captured by value, so the function does not depend on the project later.
  if (project.matchSeed) settings.seed = [seed = *project.matchSeed] { return seed; };
  int n = 0;
  const OriginalImage* last = nullptr;
  for (const auto& [path, image] : project.Images()) {
    const std::string name = path.utf8_string();
    for (const auto& kp : image->GetKeypoints()) {
      if (params.imageType == 5) {
        // Drum fisheyes are compared in the equirectangular frame; the detection position
        // that control points are made from stays as it was.
        double u = 0, v = 0;
        FisheyeFeatureTransform::ToEquirect(kp->x, kp->y, u, v, static_cast<float>(params.hfov),
                                            params.width, params.height);
        kp->x = static_cast<float>(u);
        kp->y = static_cast<float>(v);
      }
      kp->imageIndex = n;
      keyPoints.push_back(kp);
      // One name per key point, not per photo: names and keyPoints run in parallel.
      names.push_back(name);
    }
    // The key points were just moved in place. With the old key kept, a repeated detection would
    // leave them as they are and the next match would move them a second time.
    if (params.imageType == 5) image->ForgetDetectionKey();
    settings.looks.push_back(image->GetDetectionLook());
    last = image;
    ++n;
  }

  ZerivBase::CPVector matched;
  if (!keyPoints.empty()) {
    if (!matchFeatures(names, n, keyPoints, params, stitch_progress::kMatchingStart,
                       stitch_progress::kMatchingEnd, progress, matched, settings)) {
      reason = "matching the feature points failed";
      return stitch_result::kStepFailed;
    }
    // The matcher keeps what it found before a cancel; that is not the photos' points.
    if (progress && progress->IsCancelled()) return stitch_result::kCancelled;
  }
  if (last) {
    float dx = 0, dy = 0;
    CropOrigin(last->getCropInfo(), dx, dy);
    // One origin serves both ends of every match, so the photos must share the same crop.
    for (auto& cp : matched) {
      cp.x1 += static_cast<double>(dx);
      cp.x2 += static_cast<double>(dx);
      cp.y1 += static_cast<double>(dy);
      cp.y2 += static_cast<double>(dy);
    }
  }
  // Points set by hand survive a new match; those of an earlier match are replaced.
  for (const auto& cp : project.GetControlPoints())
    if (cp.autoMatched == 0) matched.push_back(cp);

  jobPoints = matched;
  project.SetControlPoints(jobPoints);
  wxLogMessage("Match done.");
  return stitch_result::kOk;
}
