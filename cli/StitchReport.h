// What a run of velmora-stitch did, as its JSON report gives it: the photos placed and left
// out, their poses, the control-point residuals, the notices, the files written and the time
// of each step.
#pragma once

#include "cli/ConsoleProgress.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct StitchReport {
  struct LeftOut {
    std::string file;
    std::string why;
  };
  struct Pose {
    std::string file;
    double yaw = 0, pitch = 0, roll = 0;  // degrees
  };
  struct Residuals {
    std::size_t points = 0;
    double meanPx = 0, maxPx = 0;               // over the points kept
    double typicalPairPx = 0, worstPairPx = 0;  // how far the pairs' points miss
  };

  // What was not computed (a run refused before the lens, the photos not placed) is null in
  // the report, never a zero that reads as a value.
  int exitStatus = 0;
  std::string message;  // why the run ended early; empty when made
  std::vector<std::string> photos;  // names as bytes, as on the disk
  std::optional<std::uint32_t> seed;  // of the matching
  std::string lens;                   // empty: not decided
  double hfov = 0;
  std::optional<std::vector<std::string>> placed;
  std::optional<std::vector<LeftOut>> leftOut;
  std::optional<std::vector<Pose>> poses;
  std::optional<Residuals> residuals;
  std::vector<std::string> notices;
  std::vector<std::string> outputs;
  int width = 0, height = 0;  // of the file written; 0: none
  // Where a file cut to its photos lies on its sphere; sphereWidth 0 for a whole sphere.
  int sphereWidth = 0, sphereHeight = 0, left = 0, top = 0;
  std::vector<StepTime> steps;
  double totalSeconds = 0;
  std::optional<long> memoryBeforeJobsKb;  // resident when the first job starts
  long peakMemoryKb = 0;                   // the process's peak resident set
  // Not reported: whether the report's file was found apart from every photo and output.
  bool checkedApart = false;

  std::string ToJson() const;
};

// The report's names are JSON text: a byte of a name that is not UTF-8 is written as the
// escape \udc80 to \udcff (0x80 to 0xff plus 0xdc00), which Python reads back with
// os.fsencode; ReportName undoes it.
std::string ReportName(const std::string& jsonText);

// The files a report lists as written, as bytes; throws std::runtime_error for a text that
// is no report of this program's.
std::vector<std::string> ReportedOutputs(const std::string& reportText);

// Whether a report may go to the file where the run could not check it against the photos
// (it stopped before): a stream, a new file, or an earlier report.
bool MayHoldReport(const std::filesystem::path& file);

// Throws std::runtime_error naming the file when it cannot be written; an earlier report
// there is replaced only by a complete one. "-" is standard output.
void WriteStitchReport(const StitchReport& report, const std::filesystem::path& file);
