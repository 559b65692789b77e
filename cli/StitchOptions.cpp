#include "cli/StitchOptions.h"

#include "stitch/lens/ImageTypeCode.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace {

struct Lens {
  const char* name;
  int type;
};
constexpr Lens kLenses[] = {
    {"normal", ImageType::Normal},
    {"circular", ImageType::CircularFisheye},
    {"fullframe", ImageType::FullFrameFisheye},
    {"drum", ImageType::DrumFisheye},
};

// Numbers are read in the C locale whatever the environment says.
template <typename T>
T Number(const std::string& option, const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty())
    throw UsageError(option + " takes a number, not \"" + text + "\"");
  return value;
}

}  // namespace

std::string LensName(int type) {
  for (const Lens& lens : kLenses)
    if (lens.type == type) return lens.name;
  return {};
}

StitchOptions ParseStitchOptions(const std::vector<std::string>& args) {
  StitchOptions options;
  bool onlyPhotos = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (onlyPhotos || arg.empty() || arg[0] != '-' || arg == "-") {
      options.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPhotos = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg.resize(eq);
    }
    const auto value = [&]() -> std::string {
      if (inlineValue) return *std::exchange(inlineValue, std::nullopt);
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "-v" || arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--lens") {
      const std::string name = value();
      for (const Lens& lens : kLenses)
        if (name == lens.name) options.lensType = lens.type;
      if (!options.lensType)
        throw UsageError("--lens is one of normal, circular, fullframe, drum, not \"" + name + "\"");
    } else if (arg == "--hfov") {
      const double hfov = Number<double>(arg, value());
      if (!std::isfinite(hfov)) throw UsageError("--hfov takes a finite number of degrees");
      options.hfov = hfov;
    } else if (arg == "--width") {
      options.width = Number<long long>(arg, value());
    } else if (arg == "--full-size") {
      options.fullSize = true;
    } else if (arg == "--quality") {
      options.quality = Number<int>(arg, value());
    } else if (arg == "--seed") {
      options.seed = Number<std::uint32_t>(arg, value());
    } else if (arg == "--cube") {
      options.cube = true;
    } else if (arg == "--keep-marks") {
      options.keepMarks = true;
    } else if (arg == "--publish") {
      options.publishDir = value();
    } else if (arg == "--report") {
      options.reportFile = value();
    } else if (arg == "-o" || arg == "--output") {
      options.output = value();
    } else {
      throw UsageError("unknown option " + arg);
    }
    if (inlineValue) throw UsageError(arg + " takes no value");
  }
  if (options.help || options.version) return options;
  if (options.width && options.fullSize) throw UsageError("--width and --full-size exclude each other");
  if (options.output.empty()) throw UsageError("no output file: give -o OUTPUT");
  if (options.inputs.empty()) throw UsageError("no photos: give the photos or their folder");
  return options;
}

std::string StitchUsageText() {
  return R"(Usage: velmora-stitch [OPTION]... -o OUTPUT PHOTO...
Stitch photos (files, or a folder of them) into a spherical panorama without a window, by the
same jobs as the program's Create Panorama and Save Panoramic Image.

  --lens normal|circular|fullframe|drum
                     the lens kind; without it the photos' EXIF data decide
  --hfov DEG         the horizontal field of view of each photo, in degrees
  --width W          the panorama's width in pixels (of the six-face strip with --cube)
  --full-size        the width at which the photos keep their own detail
                     (default: the size the save dialog proposes, 4000 x 2000)
  --quality Q        JPEG quality, 1 to 100 (default 100)
  --cube             write a strip of six cube faces instead of a sphere
  --keep-marks       keep the camera's own marks (a date stamp, dust, the tripod: what
                     lies at the same pixels of every photo); by default they are taken
                     from the other photos, or left empty where no other photo shows them
  --publish DIR      also publish a tour of the panorama into DIR
  --report FILE      write a JSON report of the run
  --seed N           the seed of the matching, to repeat a run exactly (the report gives
                     each run's; default: the time in seconds, as in the window)
  -o, --output FILE  the panorama; its extension gives the format
                     (.jpg, .jpeg, .png, .tif, .tiff, .bmp)
  -v, --verbose      the engine's log on standard error
  -h, --help         show this text and exit
      --version      show the version and exit

Progress goes to standard error, one line a step. An earlier file at OUTPUT is replaced only
when the new panorama is complete.

Exit status:
  0  the panorama was made
  1  the photos could not be stitched (the reason is printed)
  2  bad input: a missing photo, a file that is no image, photos of different sizes,
     an impossible field of view or size, a folder that cannot be written
  3  cancelled (SIGINT, SIGTERM, SIGHUP) or failed
)";
}
