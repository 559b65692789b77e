// The horizontal fields of view a stitch can take for each lens kind, and the message that
// names an angle it cannot take and says what to do about it.
#pragma once

#include <string>

#include "zeriv_utils/ImageTypeCode.h"

// A photo narrower than this covers fewer than six pixels of the 2000-pixel preview: nothing
// is left to blend.
constexpr double kNarrowestStitchHFov = 1.0;

// A normal lens maps straight lines to straight lines and sees less than half the sphere
// (below 180 degrees); a fisheye at most the whole turn.
bool isStitchableHFov(double degrees, ImageTypeCode type);

// Empty when the angle can be stitched; otherwise what is wrong, naming the angle and the
// limit: "The field of view of 200 degrees cannot be stitched with a wide-angle or normal lens:
// it must be at least 1 and less than 180 degrees."
std::string hfovLimitText(double degrees, ImageTypeCode type);

// Empty when the angle can be stitched; otherwise the message for the user: the limit, then
// where to set another.
std::string hfovStitchProblem(double degrees, ImageTypeCode type);
