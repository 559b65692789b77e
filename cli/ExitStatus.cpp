#include "cli/ExitStatus.h"

#include "stitch/jobs/StitchResult.h"

namespace exit_status {

int OfStitchResult(int result) {
  switch (result) {
    case stitch_result::kOk:
      return kMade;
    // The photos themselves stop the stitch: no points, no consistent group, a lens that
    // cannot be stitched, a panorama larger than the memory there is.
    case stitch_result::kStepFailed:
    case stitch_result::kRefused:
    case stitch_result::kNoMemory:
      return kRefused;
    default:
      return kFailed;
  }
}

const char* Name(int status) {
  switch (status) {
    case kMade: return "made";
    case kRefused: return "refused";
    case kBadInput: return "bad input";
    default: return "cancelled or failed";
  }
}

}  // namespace exit_status
