// One run of libpano13's Levenberg-Marquardt optimiser on a panorama document, and the
// read-back of its results into the document's terms.
#pragma once

#include <chrono>

#include "panodata/ControlPoint.h"
#include "panodata/PanoramaData.h"
#include "panodata/PanoramaVariable.h"

// libpano13's alignment record (declared in its headers, which only .cpp files include).
struct AlignInfo;

namespace ZerivBase {
namespace PTools {

// Results of optimizePanoramaScript.
constexpr int kOptimizeDone = 0;
constexpr int kOptimizeScriptRefused = 1;  // the parser did not accept the script
constexpr int kOptimizeParamsRefused = 2;  // the parameter check refused it
constexpr int kOptimizeTimedOut = 3;       // stopped at the time limit; nothing written back

// How long one run may take: far beyond what a real panorama's run needs, so that no input,
// however hostile, keeps the stitch waiting for ever. Returns the limit before.
std::chrono::milliseconds setOptimizerRunLimit(std::chrono::milliseconds limit);

// Writes the optimiser script of all images (unless a script is given, which is used as it is
// and stays the caller's), optimises the variables of the document's optimise vector and writes
// every image's variables and every control point's error back. On failure "Bad params" goes
// to the diagnostic stream and the document is left untouched; a document with a variable
// that is not a finite number, or an angle beyond a million degrees, is refused like one that
// fails the parameter check, and so is one with a control point that is no position on its
// photo (impossibleControlPoint). A run past the time limit stops and changes nothing.
// libpano13 keeps the record
// being optimised in one process-wide pointer, so runs are serialised.
int optimizePanoramaScript(PanoramaData& pano, const char* script = nullptr);

// The fourteen transform variables of every image of the record, in image order.
NamedVariablesVector readOptimizedVariables(const AlignInfo& info);

// Every control point of the record with its remaining distance as error. The distance comes
// from libpano13's current global record, so this runs while that is still the given one.
CPVector readOptimizedControlPointErrors(const AlignInfo& info);

}  // namespace PTools
}  // namespace ZerivBase
