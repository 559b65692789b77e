// What one instance file instantiates per (image, alpha) pair of the list.
#pragma once

#include "mosaic/MultiImageRemapper.h"
#include "mosaic/ReduceStitcher.h"
#include "mosaic/RemappedPanoImageImpl.h"
#include "mosaic/RemappedPanoImageRemap.h"
#include "mosaic/Stitcher.h"
#include "mosaic/TiffMultiLayerRemapper.h"
#include "mosaic/WeightedStitcher.h"

// Each line is an explicit instantiation definition, so a given pair may be expanded in one source
// file of the program only. Member templates are not part of a class instantiation: the stitch of
// ReduceStitcher over a Functor, for one, is instantiated by whoever uses it.
#define ZERIV_MOSAIC_INSTANTIATE(Image, Alpha)                             \
  template class ::ZerivBase::Mosaic::RemappedPanoImage<Image, Alpha>;      \
  template class ::ZerivBase::Mosaic::Stitcher<Image, Alpha>;               \
  template class ::ZerivBase::Mosaic::WeightedStitcher<Image, Alpha>;       \
  template class ::ZerivBase::Mosaic::ReduceStitcher<Image, Alpha>;         \
  template class ::ZerivBase::Mosaic::MultiImageRemapper<Image, Alpha>;     \
  template class ::ZerivBase::Mosaic::TiffMultiLayerRemapper<Image, Alpha>;
