// The meaningful range of the values of a stitch-parameter set. A set comes from a file anyone
// can write: a yaw of 1e30 would keep the projection library's rotation step turning for ever,
// and a field of view of 1e30 would make a panorama of nothing.
#pragma once

#include <string>

#include "zeriv_utils/StitchParam.h"

// Brings every angle into [-180, 180) (the same orientation) and checks the rest: all values
// finite, angles at most kMaxStitchParamAngle from zero, HFOV within what IMAGETYPE's lens can
// stitch (isStitchableHFov), VFOV in (0, 360], the lens centre shifts at most
// kMaxStitchParamShift pixels, the shears at most kMaxStitchParamShear.
// False, with the first value out of range named in reason, when the set cannot be used; the
// set is then left as it was.
bool NormaliseStitchParam(StitchParam& param, std::string& reason);

constexpr double kMaxStitchParamAngle = 3600.0;
constexpr double kMaxStitchParamShift = 100000.0;
constexpr double kMaxStitchParamShear = 1.0;
