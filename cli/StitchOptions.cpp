/*
 * Reads the arguments from left to right into a StitchOptions. The main loop sorts each one into
 * input, long option or bundle of short ones, and brings every option to its long name. A shared
 * lambda then finds its value, if it takes one, and hands it to Apply, or to ApplyFlag if it does
 * not. Conflicts between options and missing essentials are checked only after the loop, so the
 * order of the options does not matter there. Every error leaves as a UsageError.
 */
#include "cli/StitchOptions.h"

#include "stitch/lens/ImageTypeCode.h"

#include <charconv>
#include <cmath>
#include <set>

namespace {

struct Lens {
  const char* name;
  int type;
};
// Read both ways: Apply goes from name to code, LensName from code to name. A new kind also needs
// its name in the error text of --lens and in the usage text.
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
  // The whole text has to be the number: "12px" stops before the end and is refused, as are a
  // leading space or plus sign, a value too large for T, and "-1" where T is unsigned.
  if (ec != std::errc() || ptr != end || text.empty())
    throw UsageError(option + " takes a number, not \"" + text + "\"");
  return value;
}

// The options that take a value, each at most once: a second one is more likely a script's
// mistake than a wish to override the first.
bool TakesValue(const std::string& name) {
  // A new option with a value needs its name here and a branch in Apply; with the name alone, its
  // value would be accepted and then dropped.
  for (const char* option : {"--lens", "--hfov", "--width", "--quality", "--seed", "--publish",
                             "--report", "--output", "--max-photos"})
    if (name == option) return true;
  return false;
}

// The long name of a short option; empty for none.
std::string LongName(char letter) {
  switch (letter) {
    case 'h': return "--help";
    case 'v': return "--verbose";
    case 'q': return "--quiet";
    case 'o': return "--output";
    default: return {};
  }
}

void Apply(StitchOptions& options, const std::string& name, const std::string& value) {
  if (name == "--lens") {
    for (const Lens& lens : kLenses)
      if (value == lens.name) options.lensType = lens.type;
    // The option comes at most once, so a type still unset here means that no name in the table
    // matched.
    if (!options.lensType)
      throw UsageError("--lens is one of normal, circular, fullframe, drum, not \"" + value + "\"");
  } else if (name == "--hfov") {
    const double hfov = Number<double>(name, value);
    // from_chars also reads "inf" and "nan" as numbers, so they get this far.
    if (!std::isfinite(hfov)) throw UsageError("--hfov takes a finite number of degrees");
    options.hfov = hfov;
  } else if (name == "--width") {
    options.width = Number<long long>(name, value);
  } else if (name == "--quality") {
    options.quality = Number<int>(name, value);
  } else if (name == "--seed") {
    options.seed = Number<std::uint32_t>(name, value);
  } else if (name == "--max-photos") {
    options.maxPhotos = Number<std::size_t>(name, value);
    if (options.maxPhotos < 2) throw UsageError("--max-photos is at least 2, as a panorama needs two photos");
  } else if (name == "--publish") {
    options.publishDir = value;
  } else if (name == "--report") {
    options.reportFile = value;
  } else if (name == "--output") {
    options.output = value;
  }
}

// Returns false for a name it does not know, which the caller turns into the unknown option error.
bool ApplyFlag(StitchOptions& options, const std::string& name) {
  if (name == "--help") options.help = true;
  else if (name == "--version") options.version = true;
  else if (name == "--verbose") options.verbose = true;
  else if (name == "--quiet") options.quiet = true;
  else if (name == "--full-size") options.fullSize = true;
  else if (name == "--cube") options.cube = true;
  else if (name == "--keep-marks") options.keepMarks = true;
  else if (name == "--cross-fade") options.crossFadeAll = true;
  else if (name == "--crop" || name == "--no-crop") {
    const bool crop = name == "--crop";
    // Repeating the same choice passes; only the opposite one is refused, in either order.
    if (options.crop && *options.crop != crop) throw UsageError("--crop and --no-crop exclude each other");
    options.crop = crop;
  } else return false;
  return true;
}

}  // namespace

std::string LensName(int type) {
  for (const Lens& lens : kLenses)
    if (lens.type == type) return lens.name;
  return {};
}

StitchOptions ParseStitchOptions(const std::vector<std::string>& args) {
  StitchOptions options;
  // Holds long names, so "-o a.jpg --output b.jpg" counts as the same option given twice.
  std::set<std::string> given;
  bool onlyPhotos = false;
  // Lives outside the loop because the lambda moves it on when an option takes the next argument
  // as its value.
  std::size_t i = 0;
  // shown: the option as typed, for the messages; value: one given with it ("--x=v", "-ov").
  const auto option = [&](const std::string& name, const std::string& shown,
                          std::optional<std::string> value) {
    if (!TakesValue(name)) {
      if (value) throw UsageError(shown + " takes no value");
      if (!ApplyFlag(options, name)) throw UsageError("unknown option " + shown);
      return;
    }
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError(shown + " needs a value");
      // The next argument is taken whatever it looks like: "-o -q" names the output "-q" and does
      // not set quiet. The loop then goes on behind it.
      value = args[++i];
    }
    if (!given.insert(name).second) throw UsageError(shown + " is given twice");
    // Catches "--report=" as well as an empty argument, such as an unset variable in a script. An
    // empty output or folder would otherwise look like an option never given.
    if (value->empty()) throw UsageError(shown + " needs a value, not an empty one");
    Apply(options, name, *value);
  };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters and so counts as an input, standing for standard
    // input. After "--" everything is an input, which lets a photo's name begin with a dash.
    if (onlyPhotos || arg.size() < 2 || arg[0] != '-') {
      options.inputs.push_back(arg);
    } else if (arg == "--") {
      onlyPhotos = true;
    } else if (arg[1] == '-') {
      // The first equals sign splits, so "--output=a=b.jpg" gives the value "a=b.jpg".
      const auto eq = arg.find('=');
      if (eq == std::string::npos) option(arg, arg, std::nullopt);
      else option(arg.substr(0, eq), arg.substr(0, eq), arg.substr(eq + 1));
    } else {
      // Short options bundled as scripts write them: "-qv", "-qo pano.jpg", "-opano.jpg".
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const std::string shown = std::string("-") + arg[k];
        const std::string name = LongName(arg[k]);
        if (name.empty()) throw UsageError("unknown option " + shown);
        // The rest of the bundle is the value: "-opano.jpg" gives "pano.jpg", and "-oq" gives an
        // output named "q". In "-qo pano.jpg" the o comes last, so it falls through to the call
        // below and takes the next argument.
        if (TakesValue(name) && k + 1 < arg.size()) {
          option(name, shown, arg.substr(k + 1));
          break;
        }
        option(name, shown, std::nullopt);
      }
    }
  }
  // Returns before the checks below, so "--help" works without an output or photos. A bad option
  // anywhere on the line has already thrown by then.
  if (options.help || options.version) return options;
  if (options.width && options.fullSize) throw UsageError("--width and --full-size exclude each other");
  // Only an explicit --crop conflicts; --no-crop or no choice at all goes with --cube.
  if (options.cube && options.crop.value_or(false))
    throw UsageError("--crop and --cube exclude each other: the faces are cut from the whole sphere");
  if (options.output.empty()) throw UsageError("no output file: give -o OUTPUT");
  if (options.inputs.empty()) throw UsageError("no photos: give the photos or their folder");
  return options;
}

std::string StitchUsageText() {
  // A raw string, printed with the line breaks and spaces it has here. The defaults in it, such as
  // quality 100 and 2000 photos, are typed by hand and must change along with those in
  // StitchOptions.
  return R"(Usage: velmora-stitch [OPTION]... -o OUTPUT PHOTO...
Stitch photos (files, or a folder of them) into a spherical panorama without a window, by the
same jobs as the program's Create Panorama and Save Panoramic Image. A PHOTO of the form @FILE
reads the photos from FILE, one a line; "-" reads them from standard input. A folder's photos
leave out the files this run writes.

  --lens normal|circular|fullframe|drum
                     the lens kind; without it the photos' EXIF data decide
  --hfov DEG         the horizontal field of view of each photo, in degrees
  --width W          the panorama's width in pixels (of the six-face strip with --cube)
  --full-size        the width at which the photos keep their own detail
                     (default: the size the save dialog proposes, 4000 x 2000
                     or the full size where that is smaller)
  --quality Q        JPEG quality, 1 to 100 (default 100)
  --cube             write a strip of six cube faces instead of a sphere
  --crop, --no-crop  cut the sphere to the box its photos fill, its tags telling 360 viewers
                     where it lies (default: cut a partial panorama, keep a ring whole)
  --cross-fade       fade the photos into each other over every overlap, also where they
                     disagree (someone who moved); by default such a spot comes from one photo
  --keep-marks       keep the camera's own marks (a date stamp, dust, the tripod: what
                     lies at the same pixels of every photo); by default they are taken
                     from the other photos, or left empty where no other photo shows them
  --publish DIR      also publish a tour of the panorama into DIR
  --report FILE      write a JSON report of the run ("-": standard output)
  --seed N           the seed of the matching, to repeat a run exactly (the report gives
                     each run's; default: the time in seconds, as in the window)
  --max-photos N     refuse more than N photos (default 2000)
  -o, --output FILE  the panorama; its extension gives the format
                     (.jpg, .jpeg, .png, .tif, .tiff, .bmp)
  -q, --quiet        no progress lines, only notices and errors
  -v, --verbose      the engine's log on standard error
  -h, --help         show this text and exit
      --version      show the version and the licence, and exit

Progress goes to standard error, one line a step. An earlier file at OUTPUT is replaced only
when the new panorama is complete; a link there is followed, and a device or a pipe is
written through. No output may be one of the photos.

Exit status:
  0  the panorama was made
  1  the photos could not be stitched (the reason is printed)
  2  bad input, found before any work: a missing photo, a file that is no image, photos of
     different sizes, an impossible field of view or size, a bad option, an output that is
     a photo or cannot be written
  3  cancelled (SIGINT, SIGTERM, SIGHUP) or failed
)";
}
