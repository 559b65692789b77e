// Interpolator instances for vigra::RGBValue<int> images in memory; one pixel type per file.
#include "vigra_ext/interpolators/Interpolators.h"

VIGRA_EXT_INTERP_INSTANTIATE_MEMORY(::vigra::RGBValue<int>)
