// Interpolator instances for ::vigra::RGBValue<short> images in memory; one pixel type per file keeps the build parallel.
#include "vigra_ext/interpolators/Interpolators.h"

VIGRA_EXT_INTERP_INSTANTIATE_MEMORY(::vigra::RGBValue<short>)
