// What a stitch job answers: 0, or the code that ended it. The code travels to the frame as the
// value of qvCommonEvent 1012, with the job's reason in the event's text.
#pragma once

namespace stitch_result {

constexpr int kOk = 0;
constexpr int kStepFailed = -1;       // a step refused to go on (no points, cancelled, no project)
constexpr int kBlendFailed = -2;      // the blender did not write the panorama
constexpr int kBadPath = -3;          // a layer or output path does not fit the blender's names
constexpr int kUnavailable = -4;      // this build lacks the engine code the step needs
constexpr int kException = -5;        // a step threw
constexpr int kCancelled = -6;        // the user cancelled the run; nothing to report
constexpr int kNoMemory = -7;         // the panorama does not fit the memory there is
constexpr int kRefused = -8;          // the input cannot be stitched; the reason is the message
constexpr int kPhotoChanged = -9;     // a photo is gone or changed since it was read; the
                                      // reason names it

}  // namespace stitch_result

// The step a failed job ended in, as the extra long of that event: the window says which step
// failed.
namespace stitch_step {

constexpr int kNone = 0;
constexpr int kDetection = 1;
constexpr int kMatching = 2;  // also where matching found no points for the optimiser
constexpr int kOptimisation = 3;
constexpr int kReprojection = 4;
constexpr int kBlending = 5;

}  // namespace stitch_step
