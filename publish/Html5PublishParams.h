// The parameters of one HTML5 publication, filled by the publishing thread and read by the tour
// writer and its configuration. Strings are UTF-8; each range holds minimum, initial, maximum
// in degrees.
#pragma once

#include <string>
#include <vector>

struct Html5PublishParams {
  std::string panoPath;   // the saved panorama
  std::string panoReadPath;  // where its pixels are read, when not at panoPath (held open)
  std::string tourName;
  std::string outputDir;  // the tour's Html5 folder, without a trailing separator
  std::vector<double> panRange;
  std::vector<double> tiltRange;
  std::vector<double> fovRange;
};
