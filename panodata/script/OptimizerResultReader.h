// Reads the optimiser's result text back: the "o" lines into per-image variable tables and
// the control-point distances into the error field of control points.
#pragma once

#include <istream>

#include "panodata/ControlPoint.h"
#include "panodata/PanoramaData.h"

namespace ZerivBase {

class Panorama;

// imgs is the set the optimiser script was written for: its k-th element is script image k,
// and script control point m is the m-th document point with both images in the set. vars and
// cps are indexed by document numbers; every table of an image in the set must hold the 28 keys
// read here (std::out_of_range otherwise). o-lines beyond the set and distance lines beyond the
// mapped points are ignored. Problems are reported as error lines; the reading goes on.
void parseOptimizerScript(const Panorama& pano, std::istream& i, const UIntSet& imgs,
                          NamedVariablesVector& vars, CPVector& cps);

}  // namespace ZerivBase
