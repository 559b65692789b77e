/*
 * Looks a percentage up in a table of named ranges that join without gaps from 0 to 100.
 */
#include "stitch/jobs/StitchProgressSteps.h"

#include "stitch/jobs/StitchProgress.h"

ProgressStep StitchStepAt(double percent) {
  using namespace stitch_progress;
  struct Range {
    const char* name;
    int start, end;
  };
  static const Range kSteps[] = {
      {"detection", 0, kDetectionEnd},
      {"matching", kMatchingStart, kMatchingEnd},
      {"optimisation", kMatchingEnd, kGrouped},
      {"remapping", kGrouped, kBlendStart},
      {"blending", kBlendStart, kBlendEndPreview},
  };
  // The end is exclusive: 20 is already matching, and 45 is remapping.
  for (const Range& r : kSteps)
    if (percent < r.end) return {r.name, double(r.start), double(r.end)};
  // 100 and anything above it still count as blending.
  const Range& last = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
  return {last.name, double(last.start), double(last.end)};
}
