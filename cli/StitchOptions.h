// The command line of velmora-stitch, read into what the run needs; nothing is checked against
// the disk here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct StitchOptions {
  std::optional<int> lensType;   // an image-type code; none lets the photos' EXIF decide
  std::optional<double> hfov;    // degrees
  std::optional<long long> width;  // of the sphere, or of the cube strip (six faces)
  bool fullSize = false;
  int quality = 100;             // what the save dialog hands the blender
  bool cube = false;
  std::optional<bool> crop;      // none: cut a partial panorama to its photos, keep a ring whole
  bool keepMarks = false;
  bool crossFadeAll = false;     // cross-fade the low frequencies over every overlap, as the blend used to        // keep what the camera left at the same pixels of every photo
  std::optional<std::uint32_t> seed;  // of the matching; none: the time in seconds
  std::string publishDir;
  std::string reportFile;
  std::string output;
  // Photos and folders of photos, "@FILE" for a list of them (one a line) and "-" for the
  // list on standard input.
  std::vector<std::string> inputs;
  std::size_t maxPhotos = 2000;  // far above any real set; a larger one is most likely a mistake
  bool help = false;
  bool version = false;
  bool verbose = false;          // the engine's log on standard error
  bool quiet = false;            // no progress lines, only notices and errors
};

// A command line that cannot be read; the text is for the user.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// argv without the program name. Throws UsageError.
StitchOptions ParseStitchOptions(const std::vector<std::string>& args);

std::string StitchUsageText();

// "normal", "circular", "fullframe" or "drum" for the image-type code; empty for any other.
std::string LensName(int type);
