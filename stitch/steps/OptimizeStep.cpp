/*
 * Places the photos of a project by their control points, or by a ready parameter set, and words
 * what the user should know about the result. Both ways load the project into the stitch document
 * first. OptimizeProject then runs the optimiser, logs the dropped points, refuses a result with
 * an open loop or contradicting points, and only then writes the kept points back and groups the
 * photos. Photos are known by number throughout, which is their place in the project's image
 * order, so that order must not change between loading and reporting.
 */
#include "stitch/steps/OptimizeStep.h"

#include "photos/OriginalImage.h"
#include "stitch/LmqData.h"
#include "stitch/jobs/StitchProgress.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/steps/LeftOutImages.h"
#include "stitch/steps/StitchDocument.h"
#include "zeriv_utils/StitchParam.h"
#include "zeriv_utils/StitchParamRange.h"
#include "zeriv_utils/virProgress.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

const char* const kParameterErrorMessage = "#0203005 the parameter has error.";

// Crop, size, field of view and lens type are taken from the first photo and stand for all of
// them. A project without photos loads nothing.
void LoadProjectIntoDocument(LmqData& project, StitchDocument& document,
                             const ZerivBase::CPVector& points) {
  std::vector<std::string> names;
  for (const auto& [path, image] : project.Images()) {
    names.push_back(std::string(path.fn_str()));  // the engine opens them
    // The rotation is filed under the same string that is later passed as the file name, so both
    // must come from the same conversion of the path.
    document.SetImageRotation(names.back(), image->getRotationAngle());
  }
  OriginalImage* first = project.GetFirstImage();
  if (!first) return;
  document.LoadImagesAndPoints(names, first->getCropInfo(), first->getWidth(), first->getHeight(),
                               static_cast<float>(first->getHFOV()), first->getImageType(), points);
}

// Photos without control points to the largest group are not placed; the panorama must not
// pass for complete without saying which.
std::string LeftOutPhotosNotice(const LmqData& project,
                                const std::vector<std::set<unsigned>>& groups) {
  // Groups {0, 1, 2} and {3} name photo 3; a single group gives no notice.
  const std::set<unsigned> leftOut = LeftOutImages(groups);
  if (leftOut.empty()) return {};
  std::vector<std::string> paths;
  for (const auto& entry : project.Images()) paths.push_back(entry.first.utf8_string());
  std::string left;
  for (unsigned image : leftOut)
    if (image < paths.size()) left += (left.empty() ? "" : ", ") + paths[image];
  return "These photos share no control points with the others and are left out of the "
         "panorama: " + left;
}

std::string PointsOffNotice(double typical, double worst) {
  // Matches of a lens set right meet within a pixel or two.
  constexpr double kFewPixels = 3.0;
  // Only the worst pair decides: exactly 3.0 px is still quiet, 3.1 px is reported however small
  // the typical miss is. Written as a negation, the test also stays quiet when the value is not a
  // number.
  if (!(worst > kFewPixels)) return {};
  char text[256];
  std::snprintf(text, sizeof text,
                "The photos' control points are left %.1f px apart for the typical pair, %.1f px for the worst: "
                "the panorama may show small breaks; check the lens's field of view and type.",
                typical, worst);
  return text;
}

namespace {

// The index in this list is the image number the document uses, as LoadProjectIntoDocument walks
// the same images in the same order.
std::vector<std::string> PhotoPaths(const LmqData& project) {
  std::vector<std::string> paths;
  for (const auto& entry : project.Images()) paths.push_back(entry.first.utf8_string());
  return paths;
}

std::string PhotoName(const std::vector<std::string>& paths, unsigned image) {
  return image < paths.size() ? paths[image] : "photo " + std::to_string(image);
}

}  // namespace

// One line per entry. Where a photo was left out only the first number is named; otherwise the two
// numbers are the pair whose points were dropped.
std::string HeldApartNotice(const LmqData& project, const std::vector<HeldApart>& held) {
  const std::vector<std::string> paths = PhotoPaths(project);
  std::string notice;
  for (const HeldApart& h : held) {
    char by[32];
    std::snprintf(by, sizeof by, "%.1f px", h.pixels);
    notice += notice.empty() ? "" : "\n";
    if (h.photoLeftOut())
      notice += "The loop of photos did not close with " + PhotoName(paths, h.first) +
                ": its points held the others " + by + " apart, so it is left out of the panorama.";
    else
      notice += "The loop of photos did not close with the points between " + PhotoName(paths, h.first) + " and " +
                PhotoName(paths, h.second) + ": they held the others " + by + " apart and are dropped.";
  }
  return notice;
}

// Joins up to three notices, one below the other: what held a loop open, who has no points to the
// rest, and how far the points miss. Empty when there is nothing to tell.
std::string StitchNotice(const LmqData& project, const StitchDocument& document) {
  const std::vector<HeldApart> held = document.HeldApartPhotos();
  // This is a copy, so groups can be emptied here without changing the document. With groups {0,
  // 1, 2} and {3} and photo 3 held apart, only the first remains, and photo 3 is not named again
  // as one without points.
  std::vector<std::set<unsigned>> groups = document.GetImageGroups();
  // A photo left out for holding a loop open is named for that, not as one without points.
  for (const HeldApart& h : held)
    if (h.photoLeftOut())
      for (auto& group : groups)
        if (group.size() == 1 && group.count(h.first)) group.clear();
  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const std::set<unsigned>& g) { return g.empty(); }),
               groups.end());
  std::string notice = HeldApartNotice(project, held);
  const std::string leftOut = LeftOutPhotosNotice(project, groups);
  if (!leftOut.empty()) notice += (notice.empty() ? "" : "\n") + leftOut;
  const std::string off = PointsOffNotice(document.TypicalPairMiss(), document.WorstPairMiss());
  if (!off.empty()) notice += (notice.empty() ? "" : "\n") + off;
  return notice;
}

namespace {

// One line per image pair: which photos, how many of their points went, and whether all did.
std::vector<std::string> DroppedPointsReport(const LmqData& project, const ZerivBase::CPVector& dropped,
                                             const ZerivBase::CPVector& kept) {
  std::vector<std::string> paths;
  for (const auto& entry : project.Images()) paths.push_back(entry.first.utf8_string());
  const auto name = [&paths](unsigned image) {
    return image < paths.size() ? paths[image] : "photo " + std::to_string(image);
  };
  using Pair = std::pair<unsigned, unsigned>;
  const auto pairOf = [](const ZerivBase::ControlPoint& cp) {
    // The smaller number goes first, so that points from photo 3 to 1 and from 1 to 3 count for
    // the same pair.
    return Pair(std::min(cp.image1, cp.image2), std::max(cp.image1, cp.image2));
  };
  std::map<Pair, std::vector<double>> gone;
  std::map<Pair, int> left;
  for (const auto& cp : dropped) gone[pairOf(cp)].push_back(cp.error);
  for (const auto& cp : kept) ++left[pairOf(cp)];
  std::vector<std::string> lines;
  // Only pairs that lost points get a line, in order of their photo numbers.
  for (auto& [pair, errors] : gone) {
    const int remaining = left.count(pair) ? left.at(pair) : 0;
    // Sorting puts the smallest and largest error at the ends. The list has at least one entry,
    // since a pair gets into the map only with a point. Errors 12.4 and 5.1 with 8 points kept
    // read "2 points between a.jpg and b.jpg, 5.1 to 12.4 px off (8 kept)".
    std::sort(errors.begin(), errors.end());
    char off[64];
    std::snprintf(off, sizeof off, "%.1f to %.1f px off", errors.front(), errors.back());
    lines.push_back(std::to_string(errors.size()) + (errors.size() == 1 ? " point" : " points") + " between " +
                    name(pair.first) + " and " + name(pair.second) + ", " + off +
                    (remaining == 0 ? " (the whole pair)" : " (" + std::to_string(remaining) + " kept)"));
  }
  return lines;
}

}  // namespace

// Returns kOk only when the points close and agree; every other way out sets the reason. The
// checks run from the cheapest to those that need the optimiser's result.
int OptimizeProject(LmqData& project, StitchDocument& document,
                    const ZerivBase::CPVector& jobPoints, virProgress* progress,
                    std::string& reason) {
  wxLogMessage("optimizer begin.");
  if (jobPoints.empty()) {
    wxLogMessage("Match point is 0");
    reason = "no control points were found between the photos";
    return stitch_result::kStepFailed;
  }
  if (!document.Available()) {
    reason = "this build has no optimiser";
    return stitch_result::kUnavailable;
  }
  LoadProjectIntoDocument(project, document, jobPoints);
  document.Optimize();
  wxLogMessage("Al.optimizer() done");
  // A cancelled run leaves the project's points as they were.
  if (progress && progress->IsCancelled()) {
    reason = "cancelled";
    return stitch_result::kStepFailed;
  }
  const ZerivBase::CPVector dropped = document.DroppedControlPoints();
  // The dropped points form one list with those dropped before the optimisation at its front. Of
  // 10 points with a count of 4, the first 4 go to the first report and the other 6 to the second.
  // The limit keeps the split inside the list.
  const std::size_t before = std::min(document.DroppedBeforeOptimising(), dropped.size());
  if (before > 0) {
    wxLogMessage("%zu control points are dropped before the optimisation: their pairs of photos disagree with "
                 "the others (the loops of pairs do not close with them), or their points agree on no turn:",
                 before);
    const ZerivBase::CPVector loops(dropped.begin(), dropped.begin() + static_cast<std::ptrdiff_t>(before));
    for (const std::string& line : DroppedPointsReport(project, loops, document.GetControlPoints()))
      wxLogMessage("  %s", wxString::FromUTF8(line));
  }
  if (dropped.size() > before) {
    const ZerivBase::CPVector contradicted(dropped.begin() + static_cast<std::ptrdiff_t>(before), dropped.end());
    wxLogMessage("The aligned panorama contradicts %zu control points; they are dropped:", contradicted.size());
    for (const std::string& line : DroppedPointsReport(project, contradicted, document.GetControlPoints()))
      wxLogMessage("  %s", wxString::FromUTF8(line));
  }
  // A ring that the points after the optimiser do not close either would be bent shut, its
  // photos off by a share of the gap each; the matched points stay for the user to mend.
  if (const std::vector<unsigned> loop = document.OpenLoop(); !loop.empty()) {
    std::vector<std::string> paths;
    for (const auto& entry : project.Images()) paths.push_back(entry.first.utf8_string());
    std::string photos;
    for (unsigned image : loop)
      photos += (photos.empty() ? "" : ", ") + (image < paths.size() ? paths[image] : "photo " + std::to_string(image));
    char by[64];
    std::snprintf(by, sizeof by, "%.1f", document.OpenLoopDegrees());
    reason = "the control points do not close: the loop of photos " + photos + " does not close by " + by +
             " degrees, and no photo or pair of them can be blamed, also after the optimiser; check the points "
             "between these photos";
    wxLogMessage("%s", wxString::FromUTF8(reason));
    return stitch_result::kStepFailed;
  }
  // A panorama its own points contradict would be saved broken; the matched points stay.
  if (!document.PointsAgree()) {
    reason = "the control points contradict each other: no consistent panorama could be found";
    if (!dropped.empty())
      reason += " (" + std::to_string(dropped.size()) + " points dropped, and others are still off)";
    wxLogMessage("%s", wxString::FromUTF8(reason));
    return stitch_result::kStepFailed;
  }
  // From here on the project holds the document's points. A cancel at either progress report below
  // ends the step but does not bring the earlier points back.
  project.SetControlPoints(document.GetControlPoints());
  if (progress && !progress->Update(stitch_progress::kOptimised, 1)) {
    reason = "cancelled";
    return stitch_result::kStepFailed;
  }
  // Grouping has to come before StitchNotice, which reads the groups to name the photos left out.
  document.GroupImagesByPoints();
  if (progress && !progress->Update(stitch_progress::kGrouped, 1)) {
    reason = "cancelled";
    return stitch_result::kStepFailed;
  }
  project.imageGroups = document.GetNeighbourNameLists();
  const std::string notice = StitchNotice(project, document);
  // The notice is a warning only; the step still succeeds. The text goes in as an argument and not
  // as the format, because a file name may contain a percent sign.
  if (!notice.empty()) wxLogWarning("%s", wxString::FromUTF8(notice));
  wxLogMessage("optimizer done.");
  return stitch_result::kOk;
}

// Takes a ready set of positions instead of optimising. False comes with a reason.
bool ApplyParameterSet(LmqData& project, StitchDocument& document, const StitchParam& param,
                       std::string& reason) {
  // The document is loaded with one size for all photos, and the set must bring one position for
  // each of them.
  if (!project.AllImagesSameSize() || param.positions.size() != project.ImageCount()) {
    reason = kParameterErrorMessage;
    return false;
  }
  if (!document.Available()) {
    reason = "this build has no stitch document";
    return false;
  }
  // Sets reach here from files; a value out of range would stall or void the stitch.
  StitchParam checked = param;
  // Checked on a copy and before loading, so a refused set leaves both the caller's values and the
  // document as they were.
  if (!NormaliseStitchParam(checked, reason)) return false;
  // The points stored in the project are used here, as no matching has run for this call. Loading
  // comes before applying, since the positions belong to the photos loaded.
  LoadProjectIntoDocument(project, document, project.GetControlPoints());
  if (!document.ApplyStitchParam(checked)) {
    reason = kParameterErrorMessage;
    return false;
  }
  return true;
}
