// Reads a project script (the project form of the panorama script, optimiser output lines and
// the comment lines of other programs' project files) into a memento and into a document.
#pragma once

#include <istream>
#include <string>

namespace ZerivBase {

class Panorama;
class PanoramaMemento;

// Reads the whole text into the memento (expected new). Relative image names get the prefix.
// ptoVersion is 1 unless a "#zeriv_ptoversion" line says otherwise. Numbers are read in the C
// locale with a decimal comma accepted; the process locale is never touched. False, with
// diagnostic lines, when the images cannot be built (a forward link, an image without a
// positive size, a panorama size that is not positive) or the reading throws.
// Control points that name images the text lacks are dropped and option references beyond the
// images reset to 0, each with a warning.
bool loadPTScript(PanoramaMemento& memento, std::istream& i, int& ptoVersion,
                  const std::string& prefix = "");

// The document's read operation: kDocumentDataStreamFailed (2) when the stream is not good,
// kDocumentDataInvalid (3) when the text cannot be read (the document unchanged),
// kDocumentDataSuccess (-1) when the read memento was installed.
int readData(Panorama& pano, std::istream& i);

}  // namespace ZerivBase
