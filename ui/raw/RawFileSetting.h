// One RAW file of an import: where it is, where its TIFF goes, and how to convert it.
#pragma once

#include <wx/string.h>

#include <array>

class RawFileSetting {
 public:
  wxString sourcePath;
  wxString outputPath;
  // 0: the camera's own balance; 1: automatic; 2 or more: a preset, by its position in the
  // white-balance list.
  int whiteBalanceMode = 0;
  double brightness = 0.0;  // -5.0 .. 5.0 in steps of 0.1
  int bitDepth = 16;
  std::array<double, 4> multipliers{};  // the preset's, used when the mode is 2 or more
};
