// Reads a layer file scanline by scanline and keeps only what its alpha covers, so a full-size
// layer's empty rows and columns cost the read and nothing more.
#pragma once

#include "kjblend/CroppedLayer.h"

#include <vigra/imageinfo.hxx>

namespace kjblend {

// offset: where the file's upper-left pixel lies in the panorama. RGB or grey, with one alpha
// band or none (a layer without alpha covers all of itself); samples are converted to T as
// vigra's importer converts them. Throws on a broken file.
template <class T>
void readCroppedLayer(const vigra::ImageImportInfo& info, vigra::Diff2D offset, CroppedLayer<T>& layer);

}  // namespace kjblend
