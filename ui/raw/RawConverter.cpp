/*
 * Runs an external RAW converter and puts its TIFF in place only once it has proved readable. The
 * preset and custom paths differ just in their arguments and meet in Run. Run sends standard
 * output and errors to temporary files, checks the status and the TIFF, renames it to the output
 * path and then reads the camera names from it. Failures come back as false with a text in
 * lastError_. The process call goes through a replaceable, mutex-guarded hook.
 */
#include "ui/raw/RawConverter.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <exiv2/exiv2.hpp>
#include <mutex>
#include <system_error>
#include <utility>

#include "ui/raw/RawBrightness.h"
#include "ui/raw/RawFileSetting.h"

namespace fs = std::filesystem;

namespace {

// A function-local static exists from its first use, so the hook can be set even during static
// initialisation.
std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}

RawConverterRunner& hookSlot() {
  static RawConverterRunner hook;
  return hook;
}

// Returns a copy, so the lock is released before the runner starts and a long conversion does not
// block setRawConverterRunHook.
RawConverterRunner currentRunner() {
  std::lock_guard<std::mutex> lock(hookMutex());
  if (hookSlot()) return hookSlot();
  return [](const std::vector<std::string>& argv, const platform::ProcessOptions& files,
            std::string* error) { return platform::runProcess(argv, files, error); };
}

// "%f" in the C locale whatever the process locale is.
std::string fixed6(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

// Blank lines are skipped, and carriage returns and spaces at the end are cut: "\r\n\nabc \n"
// gives "abc". Text without any such line gives an empty string.
std::string firstLine(const std::string& text) {
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(b, e - b);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) return line;
    b = e + 1;
  }
  return {};
}

// An empty file of our own beside `target`, named after it; empty path when none can be made.
fs::path privateFile(const fs::path& target, const std::string& suffix) {
  std::string templ = target.string() + suffix + ".XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  // mkostemp writes the chosen name over the six X characters, so it needs a writable,
  // null-terminated buffer. O_CLOEXEC keeps the descriptor out of a child process started
  // meanwhile by another thread.
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {};
  ::close(fd);
  return fs::path(name.data());
}

// The first few KiB of a file: enough for the converter's first error line.
std::string readStart(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Cuts the buffer to what was read; a file that cannot be opened gives an empty string.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

void quietTiff(const char*, const char*, va_list) {}

// The converter's output is usable when libtiff reads every strip of its first image.
bool tiffLoads(const fs::path& path) {
  // libtiff's handlers are process-wide, so the previous ones are put back before returning.
  TIFFErrorHandler oldErr = TIFFSetErrorHandler(quietTiff);
  TIFFErrorHandler oldWarn = TIFFSetWarningHandler(quietTiff);
  bool ok = false;
  if (TIFF* tif = TIFFOpen(path.c_str(), "r")) {
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    ok = w > 0 && h > 0 && TIFFNumberOfStrips(tif) > 0;
    tmsize_t size = TIFFStripSize(tif);
    std::vector<unsigned char> buf(size > 0 ? static_cast<std::size_t>(size) : 1);
    // Decoding the strips catches a file cut short after an intact header; the first bad strip
    // ends the loop.
    for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(tif); ++s)
      ok = TIFFReadEncodedStrip(tif, s, buf.data(), size) >= 0;
    TIFFClose(tif);
  }
  TIFFSetErrorHandler(oldErr);
  TIFFSetWarningHandler(oldWarn);
  return ok;
}

}  // namespace

// Hands back the previous hook so that the caller can restore it. An empty hook brings back the
// real process runner.
RawConverterRunner setRawConverterRunHook(RawConverterRunner hook) {
  std::lock_guard<std::mutex> lock(hookMutex());
  return std::exchange(hookSlot(), std::move(hook));
}

fs::path rawPath(const wxString& s) { return fs::path(s.utf8_string()); }

RawConverter::RawConverter(const wxString& program) : program_(program) {}

std::vector<std::string> RawConverter::Head() const {
  // -c: the TIFF goes to standard output; the converter takes no output path of its own.
  return {rawPath(program_).string(), "-c", "-T"};
}

// Must come last in both argument lists, because it ends with the source file. The brightness
// passes through rawBrightness here, so callers give the -5.0 to 5.0 value, not the factor.
void RawConverter::Tail(std::vector<std::string>& argv, const RawFileSetting& setting,
                        double brightness) const {
  argv.push_back("-b");
  argv.push_back(fixed6(rawBrightness(brightness)));
  // Absolute, so that a name starting with "-" can never read as an option.
  argv.push_back(fs::absolute(rawPath(setting.sourcePath)).string());
}

static void addDepth(std::vector<std::string>& argv, int bitDepth) {
  // Any depth other than 16 adds no options and leaves the converter at its default.
  if (bitDepth == 16) argv.insert(argv.end(), {"-6", "-W", "-g", "2.222", "4.5"});
}

std::vector<std::string> RawConverter::PresetArguments(const RawFileSetting& setting, int mode,
                                                       bool halfSize, double brightness,
                                                       int bitDepth) const {
  std::vector<std::string> argv = Head();
  // Mode 1 selects -a; every other value, 0 included, falls to -w.
  argv.push_back(mode == 1 ? "-a" : "-w");
  addDepth(argv, bitDepth);
  if (halfSize) argv.push_back("-h");
  Tail(argv, setting, brightness);
  return argv;
}

std::vector<std::string> RawConverter::CustomArguments(const RawFileSetting& setting,
                                                       const double multipliers[4],
                                                       bool halfSize, double brightness,
                                                       int bitDepth) const {
  std::vector<std::string> argv = Head();
  argv.push_back("-r");
  // The four numbers must follow -r directly, as they are its operands.
  for (int i = 0; i < 4; ++i) argv.push_back(fixed6(multipliers[i]));
  if (halfSize) argv.push_back("-h");
  addDepth(argv, bitDepth);
  Tail(argv, setting, brightness);
  return argv;
}

bool RawConverter::ConvertPreset(const RawFileSetting& setting, int mode, bool halfSize,
                                 double brightness, int bitDepth) {
  return Run(PresetArguments(setting, mode, halfSize, brightness, bitDepth),
             rawPath(setting.outputPath));
}

bool RawConverter::ConvertCustom(const RawFileSetting& setting, const double multipliers[4],
                                 bool halfSize, double brightness, int bitDepth) {
  return Run(CustomArguments(setting, multipliers, halfSize, brightness, bitDepth),
             rawPath(setting.outputPath));
}

// The output path changes only at the final rename, so a failed or stopped run leaves an earlier
// file there as it was. stop may be null, for a run that cannot be interrupted.
bool RawConverter::Run(const std::vector<std::string>& argv, const fs::path& output,
                       const std::atomic<bool>* stop) {
  lastError_.clear();
  std::error_code ec;
  // An error here is not checked: if the folder is missing, creating the private file below fails
  // and reports it.
  if (!output.parent_path().empty()) fs::create_directories(output.parent_path(), ec);

  // New private files (O_EXCL, mode 0600) beside the output: nothing that already lies at a
  // name, a link included, is written through, and a reader never sees half a TIFF.
  const fs::path part = privateFile(output, "");
  const fs::path errors = part.empty() ? fs::path() : privateFile(output, ".err");
  if (part.empty() || errors.empty()) {
    lastError_ = "cannot write into " + output.parent_path().string() + ": " +
                 std::strerror(errno);
    // The first file may exist although the second could not be made.
    if (!part.empty()) fs::remove(part, ec);
    return false;
  }

  std::string startError;
  platform::ProcessOptions files;
  files.stdoutFile = part;
  files.stderrFile = errors;
  files.stop = stop;
  const int status = currentRunner()(argv, files, &startError);
  // The error text has to be read before its file is removed.
  std::string errorOutput = firstLine(readStart(errors));
  fs::remove(errors, ec);

  // Tested first, so that a stopped converter's exit status is not reported as its own failure. A
  // result finished just before the stop is dropped too.
  if (stop && stop->load()) {
    lastError_ = "the conversion was stopped";
  } else if (status != 0) {
    // The converter's own message tells most, then the reason it could not start; the bare status
    // is the last resort.
    lastError_ = !errorOutput.empty() ? errorOutput
                 : !startError.empty() ? startError
                 : "the converter ended with status " + std::to_string(status);
  } else if (!tiffLoads(part)) {
    lastError_ = errorOutput.empty() ? "the converter wrote no readable TIFF" : errorOutput;
  } else if (std::rename(part.c_str(), output.c_str()) != 0) {
    lastError_ = "cannot write " + output.string() + ": " + std::strerror(errno);
  } else {
    ReadCamera(output);
    return true;
  }
  fs::remove(part, ec);
  return false;
}

// Called once the output is in place, so an Exiv2 exception costs the camera names but not the
// conversion.
void RawConverter::ReadCamera(const fs::path& output) {
  try {
    auto image = Exiv2::ImageFactory::open(output.string());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    if (exif.empty()) return;
    auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
    auto model = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
    // findKey gives end() for a missing tag, which must not be dereferenced; the name becomes
    // empty instead.
    make_ = make != exif.end() ? make->toString() : std::string();
    model_ = model != exif.end() ? model->toString() : std::string();
  } catch (const Exiv2::AnyError&) {
    // No camera data: the preset list falls back to "As Shot" and "Auto".
  }
}
