// Filling libpano13's image descriptions and correction settings from our image variables.
// Includes the libpano13 headers: include this from .cpp files only.
#pragma once

#include <vector>

#include "algorithms/pano13.h"
#include "panodata/PanoramaVariable.h"

namespace ZerivBase {
namespace PTools {

// The source photo: size, projection, field of view, orientation and, when asked, the lens
// correction. No pixel data.
void fillPano13SourceImage(Image& image, int width, int height, const NamedVariables& vars,
                           int projection, bool fillCorrection);

// The panorama: size, libpano13's format for the projection number (4 when unknown), its
// parameters and the field of view. No pixel data.
void fillPano13PanoramaImage(Image& image, int width, int height, int projection,
                             const std::vector<double>& projectionParameters, double hfov);

// Radial polynomial, lens centre shift, shear and translation from the variables.
void fillPano13CorrectionPrefs(cPrefs& prefs, const NamedVariables& vars);

}  // namespace PTools
}  // namespace ZerivBase
