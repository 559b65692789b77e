// Layer writer instances of the in-memory pixel types.
#include "vigra_ext/tiff/TiffLayerWriter.h"

#define VIGRA_EXT_INSTANCE_(T) template VIGRA_EXT_TIFF_LAYER_MEMORY(T);
VIGRA_EXT_MEMORY_PIXEL_TYPES(VIGRA_EXT_INSTANCE_)
