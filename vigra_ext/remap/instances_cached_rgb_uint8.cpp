// Remap switches for disk-cached ::vigra::RGBValue<unsigned char> images; one pixel type per file keeps the build parallel.
#include "vigra_ext/remap/RemapInstances.h"

VIGRA_EXT_REMAP_INSTANTIATE_CACHED(::vigra::RGBValue<unsigned char>)
