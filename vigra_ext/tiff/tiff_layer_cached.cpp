// Layer writer instances of the disk-backed RGB types.
#include "vigra_ext/tiff/TiffLayerWriter.h"

#define VIGRA_EXT_INSTANCE_(T) template VIGRA_EXT_TIFF_LAYER_CACHED(T);
VIGRA_EXT_CACHED_RGB_PIXEL_TYPES(VIGRA_EXT_INSTANCE_)
