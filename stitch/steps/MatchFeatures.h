// The matching step of a preview job: the key points of every photo become control points in
// photo pixels, followed by the points the user set by hand, and the project keeps the list.
#pragma once

#include "photos/CropBlock.h"
#include "panodata/ControlPoint.h"
#include "stitch/matching/DetectionParams.h"

#include <string>

class LmqData;
class virProgress;

// Top-left corner of the square around the fisheye circle, never negative.
void CropOrigin(const CropBlock& crop, float& dx, float& dy);

// jobPoints receives the new list (it is also stored in the project). With the project's
// auto-match flag clear the stored points stay and only 40 is reported. 0, or
// stitch_result::kStepFailed with the reason.
int MatchProjectFeatures(LmqData& project, const DetectionParams& params, virProgress* progress,
                         ZerivBase::CPVector& jobPoints, std::string& reason);
