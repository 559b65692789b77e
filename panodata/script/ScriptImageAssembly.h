// Turns the image records of a read script into the memento's source images: merges the "i"
// and "o" records, applies the comment records, makes file names absolute, sets or links every
// variable and attaches the masks.
#pragma once

#include <string>
#include <vector>

#include "panodata/Mask.h"
#include "panodata/script/ImgInfo.h"

namespace ZerivBase {

class PanoramaMemento;

namespace PTScriptParsing {

// What the line-by-line reading collects for the images.
struct ScriptImageRecords {
  std::vector<ImgInfo> imageLines;    // "i" lines
  std::vector<ImgInfo> outputLines;   // "o" lines
  std::vector<ImgInfo> imageFiles;    // "#-imgfile " lines: file name and size
  std::vector<ImgInfo> imageComments; // "#-zeriv " lines: crop factor and flags
  std::vector<ImageMask> masks;       // valid "k" lines
};

// Where the reading stood, for the messages of a failed assembly.
struct ScriptPosition {
  int linesRead = 0;
  std::string lastLine;
};

// Appends the images to the memento and sizes its optimise selection. False, with error lines,
// when a variable is linked to an image not yet built, an image has no positive size, or its
// field of view is none its projection can have (hfovLimitText names the angle and the limit).
bool assembleScriptImages(ScriptImageRecords& records, const std::string& prefix,
                          PanoramaMemento& memento, const ScriptPosition& position);

// A relative name gets the prefix; names with a drive ("C:\", "C:/"), network names ("\\host")
// and names rooted at "/" stay as they are.
std::string absoluteImageName(const std::string& name, const std::string& prefix);

}  // namespace PTScriptParsing
}  // namespace ZerivBase
