// What a run of velmora-stitch did, as its JSON report gives it: the photos placed and left
// out, their poses, the control-point residuals, the notices, the files written and the time
// of each step.
#pragma once

#include "cli/ConsoleProgress.h"

#include <cstdint>
#include <filesystem>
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

  int exitStatus = 0;
  std::string message;  // why the run ended early; empty when made
  std::vector<std::string> photos;
  std::uint32_t seed = 0;  // of the matching
  std::string lens;
  double hfov = 0;
  std::vector<std::string> placed;
  std::vector<LeftOut> leftOut;
  std::vector<Pose> poses;
  Residuals residuals;
  std::vector<std::string> notices;
  std::vector<std::string> outputs;
  int width = 0, height = 0;  // of the file written
  // Where a file cut to its photos lies on its sphere; sphereWidth 0 for a whole sphere.
  int sphereWidth = 0, sphereHeight = 0, left = 0, top = 0;
  std::vector<StepTime> steps;
  double totalSeconds = 0;
  long memoryBeforeJobsKb = 0;  // resident when the first job starts
  long peakMemoryKb = 0;        // the process's peak resident set

  std::string ToJson() const;
};

// Throws std::runtime_error naming the file when it cannot be written; an earlier report
// there is replaced only by a complete one.
void WriteStitchReport(const StitchReport& report, const std::filesystem::path& file);
