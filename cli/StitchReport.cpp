#include "cli/StitchReport.h"

#include "cli/ExitStatus.h"
#include "shell/SafeFileWrite.h"

#include <json/json.h>

#include <memory>
#include <sstream>

namespace {

Json::Value Strings(const std::vector<std::string>& items) {
  Json::Value list(Json::arrayValue);
  for (const std::string& item : items) list.append(item);
  return list;
}

// A list of objects, each filled from one item.
template <typename T, typename Fill>
Json::Value Objects(const std::vector<T>& items, Fill fill) {
  Json::Value list(Json::arrayValue);
  for (const T& item : items) {
    Json::Value entry(Json::objectValue);
    fill(item, entry);
    list.append(entry);
  }
  return list;
}

}  // namespace

std::string StitchReport::ToJson() const {
  Json::Value root(Json::objectValue);
  root["exit_status"] = exitStatus;
  root["result"] = exit_status::Name(exitStatus);
  if (!message.empty()) root["message"] = message;
  root["photos"] = Strings(photos);
  root["seed"] = static_cast<Json::UInt>(seed);
  if (!lens.empty()) {
    root["lens"]["type"] = lens;
    root["lens"]["hfov"] = hfov;
  }
  root["placed"] = Strings(placed);
  root["left_out"] = Objects(leftOut, [](const LeftOut& photo, Json::Value& entry) {
    entry["file"] = photo.file;
    entry["why"] = photo.why;
  });
  root["poses"] = Objects(poses, [](const Pose& pose, Json::Value& entry) {
    entry["file"] = pose.file;
    entry["yaw"] = pose.yaw;
    entry["pitch"] = pose.pitch;
    entry["roll"] = pose.roll;
  });
  Json::Value& res = root["residuals"];
  res["control_points"] = static_cast<Json::UInt64>(residuals.points);
  res["mean_px"] = residuals.meanPx;
  res["max_px"] = residuals.maxPx;
  res["typical_pair_px"] = residuals.typicalPairPx;
  res["worst_pair_px"] = residuals.worstPairPx;
  root["notices"] = Strings(notices);
  root["outputs"] = Strings(outputs);
  if (width > 0) {
    root["output_size"]["width"] = width;
    root["output_size"]["height"] = height;
  }
  if (sphereWidth > 0) {
    Json::Value& sphere = root["cropped_from_sphere"];
    sphere["width"] = sphereWidth;
    sphere["height"] = sphereHeight;
    sphere["left"] = left;
    sphere["top"] = top;
  }
  root["steps"] = Objects(steps, [](const StepTime& step, Json::Value& entry) {
    entry["name"] = step.name;
    entry["seconds"] = step.seconds;
  });
  root["total_seconds"] = totalSeconds;
  root["memory_kb"]["before_jobs"] = static_cast<Json::Int64>(memoryBeforeJobsKb);
  root["memory_kb"]["peak"] = static_cast<Json::Int64>(peakMemoryKb);

  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  // Poses compared to a millionth of a degree need every digit.
  builder["precision"] = 17;
  return Json::writeString(builder, root) + "\n";
}

void WriteStitchReport(const StitchReport& report, const std::filesystem::path& file) {
  WriteFileReplacing(file, report.ToJson(), FileMode::Plain);
}
