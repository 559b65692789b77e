// The size rule of the stitch jobs' panoramas: an equirectangular view of the whole sphere,
// 360 x 180 degrees, is exactly twice as wide as it is high.
#pragma once

namespace ZerivBase {

class PanoramaOptions;

// Equirectangular over 360 degrees at the given width (an odd width is made even, as the
// projection needs), height width / 2, the whole panorama as the region.
void setFullSphereWidth(PanoramaOptions& options, unsigned int width);

// True for equirectangular options over 360 degrees, which setFullSphereWidth keeps whole.
bool coversFullSphere(const PanoramaOptions& options);

}  // namespace ZerivBase
