// Interpolator instances for double images in memory; one pixel type per file.
#include "vigra_ext/interpolators/Interpolators.h"

VIGRA_EXT_INTERP_INSTANTIATE_MEMORY(double)
