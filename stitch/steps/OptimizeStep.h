// Filling a stitch document from the project, and the two ways its orientations come about:
// the optimiser (preview) or a saved parameter set (parameter stitch).
#pragma once

#include "algorithms/stitchdoc/HeldApart.h"
#include "panodata/ControlPoint.h"

#include <set>
#include <string>
#include <vector>

class LmqData;
class StitchDocument;
class virProgress;
struct StitchParam;

// The message for a parameter set that does not fit the project.
extern const char* const kParameterErrorMessage;

// Photos in image order with image 0's lens settings, their rotations and the given points.
void LoadProjectIntoDocument(LmqData& project, StitchDocument& document,
                             const ZerivBase::CPVector& points);

// Empty for a single group; else the message naming the photos outside the largest group,
// which are left out of the panorama.
std::string LeftOutPhotosNotice(const LmqData& project,
                                const std::vector<std::set<unsigned>>& groups);

// Empty while the worst pair's points meet within a few photo pixels; else the message that
// says how far apart they are left.
std::string PointsOffNotice(double typicalPairMiss, double worstPairMiss);

// Names what held a loop of photos open and was taken out: photos left out, pairs dropped,
// and by how much. Empty when nothing was.
std::string HeldApartNotice(const LmqData& project, const std::vector<HeldApart>& held);

// What the user is told when the panorama is made: the photos left out, and how far apart the
// points are left when that is more than a few pixels. Empty when neither.
std::string StitchNotice(const LmqData& project, const StitchDocument& document);

// Optimises the document over jobPoints, logs the points it dropped, stores the points left
// and the image groups in the project, and warns of photos left out; reports 43 and 45. Points
// that no panorama agrees with fail the step, the project's points as they were. 0, or stitch_result::kStepFailed/kUnavailable with the reason.
int OptimizeProject(LmqData& project, StitchDocument& document,
                    const ZerivBase::CPVector& jobPoints, virProgress* progress,
                    std::string& reason);

// Loads the project and applies the set. False, with kParameterErrorMessage as the reason, when
// the project lacks two photos of one size or the set's position count differs from it.
bool ApplyParameterSet(LmqData& project, StitchDocument& document, const StitchParam& param,
                       std::string& reason);
