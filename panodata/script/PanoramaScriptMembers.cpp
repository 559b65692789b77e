// The document's script operations, on the script reader and writer.
#include "panodata/Panorama.h"
#include "panodata/script/MaskScript.h"
#include "panodata/script/OptimizerResultReader.h"
#include "panodata/script/PanoramaScriptWriter.h"
#include "panodata/script/ProjectScriptReader.h"
#include "panodata/script/StitcherScriptWriter.h"

namespace ZerivBase {

// The namespace qualifier is needed here and in the members below: inside the class the plain name
// finds the member itself, which hides the free function of the same name.
bool PanoramaMemento::loadPTScript(std::istream& i, int& ptoVersion, const std::string& prefix) {
  return ZerivBase::loadPTScript(*this, i, ptoVersion, prefix);
}

// The document type is ignored; the stream is handed to the one script reader whatever the caller
// names.
int Panorama::readData(std::istream& dataInput, const std::string& /*documentType*/) {
  return ZerivBase::readData(*this, dataInput);
}

// Returns the status code of the free function, which writes all images of the document; the
// document type is ignored here too.
int Panorama::writeData(std::ostream& dataOutput, const std::string& /*documentType*/) {
  return ZerivBase::writeData(*this, dataOutput);
}

// Const because the results go into the caller's tables and points; the document itself keeps its
// values until the caller applies them.
void Panorama::parseOptimizerScript(std::istream& i, const UIntSet& imgs, NamedVariablesVector& imgVars,
                                    CPVector& ctrlPoints) const {
  ZerivBase::parseOptimizerScript(*this, i, imgs, imgVars, ctrlPoints);
}

bool Panorama::writePanoramaScript(std::ostream& o, const OptimizeSelection& optvars, const PanoramaOptions& options,
                                   const UIntSet& imgs, bool forOptimizer, const std::string& stripPrefix) const {
  return ZerivBase::writePanoramaScript(*this, o, optvars, options, imgs, forOptimizer, stripPrefix);
}

bool Panorama::writeStitcherScript(std::ostream& o, const PanoramaOptions& options, const UIntSet& imgs) const {
  return ZerivBase::writeStitcherScript(*this, o, options, imgs);
}

// Replaces this mask's corners even when it returns false for having too few.
bool ImageMask::parsePolygonString(const std::string& text) { return ZerivBase::parsePolygonString(*this, text); }

// The number is passed in because it counts images within the script, which can differ from the
// document's numbering.
void ImageMask::printPolygonLine(std::ostream& o, unsigned int newImgNr) const {
  ZerivBase::printPolygonLine(*this, o, newImgNr);
}

void SrcPanoImage::printMaskLines(std::ostream& o, unsigned int newImgNr) const {
  ZerivBase::printMaskLines(*this, o, newImgNr);
}

}  // namespace ZerivBase
