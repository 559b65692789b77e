// Interpolator instances for disk-cached vigra::RGBValue<unsigned char> images; one pixel type
// per file.
#include "vigra_ext/interpolators/CachedInterpolators.h"

VIGRA_EXT_INTERP_INSTANTIATE_CACHED(::vigra::RGBValue<unsigned char>)
