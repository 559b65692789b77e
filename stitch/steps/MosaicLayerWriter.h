// The engine's file stitcher as the layer writer of the stitch run.
#pragma once

#include "stitch/steps/RemapRun.h"

// Empty when this build has no file stitcher.
LayerWriter MosaicLayerWriter();
