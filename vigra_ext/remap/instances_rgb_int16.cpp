// Remap switches for ::vigra::RGBValue<short> images in memory; one pixel type per file keeps the build parallel.
#include "vigra_ext/remap/RemapInstances.h"

VIGRA_EXT_REMAP_INSTANTIATE_MEMORY(::vigra::RGBValue<short>)
