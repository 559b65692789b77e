// Interpolator instances for disk-cached vigra::RGBValue<unsigned short> images; one pixel type
// per file.
#include "vigra_ext/interpolators/CachedInterpolators.h"

VIGRA_EXT_INTERP_INSTANTIATE_CACHED(::vigra::RGBValue<unsigned short>)
