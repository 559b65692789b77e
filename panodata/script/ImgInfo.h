// One image line ("i" or "o") of a panorama script as read: values and link numbers of the 29
// variable keys, defaults for what the line does not say, links still as image numbers.
#pragma once

#include <map>
#include <string>

#include "panodata/PanoramaVariable.h"

namespace ZerivBase {
namespace PTScriptParsing {

struct ImgInfo {
  // The 29 variable keys in reading order, ended by a null entry, and their defaults.
  static const char* const lineVariableNames[];
  static const double lineVariableDefaults[];
  static constexpr int lineVariableCount = 29;

  // Link values: not set by any line, and no link (a value, or nothing).
  static constexpr int notSet = -2;
  static constexpr int noLink = -1;

  struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool isEmpty() const { return !(left < right && top < bottom); }
  };

  ImgInfo();
  explicit ImgInfo(const std::string& line);

  // Every key to value 0 and link notSet, integers and flags to their defaults; the texts and
  // the crop rectangle stay.
  void reset();
  // Overwrites every key; text and integer fields only when the line has their key.
  void parse(const std::string& line);

  std::string fileName;
  std::string flatfieldFileName;
  std::map<std::string, double> values;
  std::map<std::string, int> links;
  int projection = -2;
  int width = -1;
  int height = -1;
  int vignettingMode = 0;
  int responseType = 0;
  Rect cropRect;
  bool autoCenterCrop = true;
  double cropFactor = 1.0;
  bool active = true;
};

// Enters the 29 keys of the image line, each with value 0.
void initImageLineTable(NamedVariables& vars);

}  // namespace PTScriptParsing
}  // namespace ZerivBase
