// The percentages a stitch job reports, step by step, so that one progress bar runs from 0 to
// 100 over the whole job.
#pragma once

namespace stitch_progress {

constexpr int kDetectionEnd = 20;      // detection of image d of n reports trunc(d * 20 / n)
constexpr int kMatchingStart = 20;
constexpr int kMatchingEnd = 40;       // also the single report when stored points are used
constexpr int kOptimised = 43;
constexpr int kGrouped = 45;           // also the first report of a save or parameter stitch
constexpr int kRemapStart = 46;        // + trunc(25 * stitcher progress)
constexpr int kBlendStart = 70;
constexpr int kBlendEndPreview = 100;
constexpr int kBlendEndSave = 98;      // the frame reports 100 when it shows the saved file

}  // namespace stitch_progress
