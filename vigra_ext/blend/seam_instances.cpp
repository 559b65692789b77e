// The nearest-feature transform over in-memory and over disk-backed masks.
#include "vigra_ext/blend/NearestFeatureTransform.h"

template VIGRA_EXT_NEAREST_FEATURE_MEMORY;
template VIGRA_EXT_NEAREST_FEATURE_CACHED;
