// The panorama script of a document in its project form (the complete document) and its
// optimiser form (the input of the optimiser), and the document's text form built on it.
#pragma once

#include <ostream>
#include <string>

#include "panodata/PanoramaData.h"

namespace ZerivBase {

class Panorama;

// Result codes of the document's text form (readData and writeData).
constexpr int kDocumentDataSuccess = -1;
constexpr int kDocumentDataStreamFailed = 2;   // the stream could not be read or written
constexpr int kDocumentDataInvalid = 3;        // the text does not parse / cannot be written

// Writes the images of the set (ascending, numbered 0, 1, ... in the text) with the caller's
// options and optimise selection (indexed by document image number); the prefix is removed
// from file names that begin with it. Reals use the stream's precision until the first image
// variable sets it to 15, and the stream keeps that precision.
// Returns false and writes nothing, with an error line, when the set names an image the
// document lacks or a text that must go in verbatim (file name, flat-field name, option text)
// holds a double quote or a line break. In optimiser form such a file name is replaced by
// a neutral name, since the optimiser never opens the file.
bool writePanoramaScript(const Panorama& pano, std::ostream& o, const OptimizeSelection& optvars,
                         const PanoramaOptions& options, const UIntSet& imgs, bool forOptimizer,
                         const std::string& stripPrefix = "");

// The project form of all images with the document's selection, options and path as prefix.
// kDocumentDataSuccess, kDocumentDataInvalid when the document cannot be written as a script,
// kDocumentDataStreamFailed when the stream is bad after the final flush.
int writeData(const Panorama& pano, std::ostream& o);

}  // namespace ZerivBase
