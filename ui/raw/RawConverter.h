// Turns one camera RAW file into a TIFF through the external converter (Debian's dcraw),
// run from an argument vector with the TIFF on its standard output. The TIFF is written to a
// new private file beside the output path and renamed into place only when the converter
// succeeded and the file loads, so a failed run never leaves a stale or half-written TIFF
// looking new.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "platform/process.h"

class RawFileSetting;

// Test hook in the place of platform::runProcess: runs the converter's argument vector with
// its standard output and error in the given files; the exit code, -1 when it cannot start.
using RawConverterRunner = std::function<int(const std::vector<std::string>& argv,
                                             const platform::ProcessOptions& files,
                                             std::string* error)>;
// Installs the runner for every converter of the process (empty: the real program); returns
// the previous one.
RawConverterRunner setRawConverterRunHook(RawConverterRunner hook);

class RawConverter {
 public:
  explicit RawConverter(const wxString& program);

  // mode 0: the camera's balance, 1: automatic.
  std::vector<std::string> PresetArguments(const RawFileSetting& setting, int mode,
                                           bool halfSize, double brightness,
                                           int bitDepth) const;
  std::vector<std::string> CustomArguments(const RawFileSetting& setting,
                                           const double multipliers[4], bool halfSize,
                                           double brightness, int bitDepth) const;

  bool ConvertPreset(const RawFileSetting& setting, int mode, bool halfSize, double brightness,
                     int bitDepth);
  bool ConvertCustom(const RawFileSetting& setting, const double multipliers[4], bool halfSize,
                     double brightness, int bitDepth);

  // Runs one argument vector into `output`. Touches no toolkit object, so it may run on a
  // worker while the window stays alive. False on failure, with LastError() saying why. Once
  // `stop` reads true the converter is ended (platform::ProcessOptions::stop) and nothing of
  // its output is kept.
  bool Run(const std::vector<std::string>& argv, const std::filesystem::path& output,
           const std::atomic<bool>* stop = nullptr);

  // The camera of the last converted file (kept when a conversion fails).
  const std::string& Make() const { return make_; }
  const std::string& Model() const { return model_; }
  // One line: why the last conversion failed (the converter's first error line when it gave
  // one); empty after a success.
  const std::string& LastError() const { return lastError_; }
  const wxString& Program() const { return program_; }

 private:
  std::vector<std::string> Head() const;
  void Tail(std::vector<std::string>& argv, const RawFileSetting& setting,
            double brightness) const;
  void ReadCamera(const std::filesystem::path& output);

  std::string make_;
  std::string model_;
  std::string lastError_;
  wxString program_;
};

// A path held in a toolkit string as a file-system path (UTF-8 bytes).
std::filesystem::path rawPath(const wxString& s);
