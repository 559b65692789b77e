/*
 * Turns one image line of a script into a record of values, links and image properties. Building a
 * record from a line resets first and parses second: parsing overwrites every variable key but
 * touches integers and texts only when the line names them, so the reset supplies the rest. Values
 * and links live in two maps under the same keys, filled by walking the null-ended key list beside
 * its array of defaults. The same list also fills the variable table of an image line.
 */
#include "panodata/script/ImgInfo.h"

#include "panodata/script/PTScriptParsing.h"
#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace PTScriptParsing {

const char* const ImgInfo::lineVariableNames[] = {
    "v",  "a",  "b",  "c",  "d",  "e",   "g",  "t",  "r",  "p",  "y",  "j",  "TrX", "TrY", "TrZ",
    "Va", "Vb", "Vc", "Vd", "Vx", "Vy", "Eev", "Er", "Eb", "Ra", "Rb", "Rc", "Rd",  "Re",  nullptr};

// Matched to lineVariableNames by position: v gets 51, Va, Er and Eb get 1, the others 0. A key
// added or moved there needs its default at the same index here.
const double ImgInfo::lineVariableDefaults[] = {51, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                1,  0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};

namespace {

// "left,right,top,bottom" into the rectangle; false (rectangle untouched) unless all four read.
bool readCropText(const std::string& text, ImgInfo::Rect& rect) {
  int edges[4];  // left, right, top, bottom
  if (!readFourInts(text, edges)) return false;
  rect.left = edges[0];
  rect.right = edges[1];
  rect.top = edges[2];
  rect.bottom = edges[3];
  return true;
}

// A missing key is silent; a text that does not read as four ints gives a warning, and the
// rectangle keeps what it had.
void readCrop(const std::string& line, const char* key, ImgInfo::Rect& rect) {
  std::string text;
  if (!readScriptParam(text, line, key)) return;
  if (!readCropText(text, rect)) {
    zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Warn, __FILE__, __LINE__,
                                 "ZerivBase::PTScriptParsing::ImgInfo::parse",
                                 "Could not parse crop string: " + text);
  }
}

}  // namespace

ImgInfo::ImgInfo() { reset(); }

ImgInfo::ImgInfo(const std::string& line) {
  reset();
  parse(line);
}

void ImgInfo::reset() {
  projection = -2;
  width = -1;
  height = -1;
  vignettingMode = 0;
  responseType = 0;
  for (int i = 0; lineVariableNames[i]; ++i) {
    values[lineVariableNames[i]] = 0.0;
    links[lineVariableNames[i]] = notSet;
  }
  autoCenterCrop = true;
  cropFactor = 1.0;
  active = true;
}

void ImgInfo::parse(const std::string& line) {
  for (int i = 0; lineVariableNames[i]; ++i) {
    const std::string key = lineVariableNames[i];
    double& value = values[key];
    int& link = links[key];
    // The default goes in before the look-up, because a link token such as v=0 sets the link alone
    // and leaves the value as it finds it.
    value = lineVariableDefaults[i];
    link = noLink;
    readScriptVarOrLink(value, link, line, key);
  }
  readScriptInt(projection, line, "f");
  readScriptParam(fileName, line, "n");
  readScriptInt(width, line, "w");
  readScriptInt(height, line, "h");
  readScriptInt(vignettingMode, line, "Vm");
  // Only the polynomial mode 5 keeps its coefficients; every other mode is read as 5 with the
  // neutral polynomial.
  if (vignettingMode != 5) {
    // Has to come after the loop, since it replaces the Va to Vd read there. A fresh record whose
    // line has no Vm also ends up here, with the mode 0 from reset.
    vignettingMode = 5;
    values["Va"] = 1.0;
    values["Vb"] = 0.0;
    values["Vc"] = 0.0;
    values["Vd"] = 0.0;
  }
  readScriptInt(responseType, line, "Rt");
  readScriptParam(flatfieldFileName, line, "Vf");
  readCrop(line, "C", cropRect);
  // Read after C into the same rectangle, so S wins when a line has both.
  readCrop(line, "S", cropRect);
}

void initImageLineTable(NamedVariables& vars) {
  for (int i = 0; ImgInfo::lineVariableNames[i]; ++i)
    vars.insert_or_assign(ImgInfo::lineVariableNames[i], Variable(ImgInfo::lineVariableNames[i], 0.0));
}

}  // namespace PTScriptParsing
}  // namespace ZerivBase
