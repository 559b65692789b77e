/*
 * Turns the results of a run into JSON text and reads the output names back out of such text. The
 * two directions have to mirror each other: ToJson sends names through Name, the JSON writer
 * escapes them and Escaped shortens those escapes, while ReportName turns what the JSON reader
 * makes of them back into bytes. ReportedOutputs also serves as the test of whether a text is a
 * report at all, and MayHoldReport relies on it for a file that already exists. No state is kept
 * between calls.
 */
#include "cli/StitchReport.h"

#include "cli/ExitStatus.h"
#include "shell/FileNameText.h"
#include "shell/OutputTarget.h"
#include "shell/SafeFileWrite.h"

#include <json/json.h>

#include <cctype>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

// A name as JSON text: the bytes that are not UTF-8 as their private-use characters, which
// the writer's \udbc0\udcXX becomes \udcXX in Escaped.
Json::Value Name(const std::string& bytes) { return FileNameUtf8(bytes); }

Json::Value Names(const std::vector<std::string>& names) {
  // Starting from an array value makes an empty list come out as [] and not as null.
  Json::Value list(Json::arrayValue);
  for (const std::string& name : names) list.append(Name(name));
  return list;
}

// A list of objects, each filled from one item; null for a list that was not computed.
template <typename T, typename Fill>
Json::Value Objects(const std::optional<std::vector<T>>& items, Fill fill) {
  if (!items) return Json::Value(Json::nullValue);
  Json::Value list(Json::arrayValue);
  for (const T& item : *items) {
    Json::Value entry(Json::objectValue);
    fill(item, entry);
    list.append(entry);
  }
  return list;
}

// The cast matters because isxdigit is undefined for a negative char.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The writer's text with each name byte's private-use character (U+100080 to U+1000FF, the
// pair \udbc0\udc80 to \udbc0\udcff) as the single escape of the byte.
std::string Escaped(const std::string& text) {
  // Matched case-sensitively, so it counts on the writer's lower-case hex digits.
  static const std::string kPair = "\\udbc0\\udc";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // The length test comes before the two digits are indexed. The first digit must be 8 to f,
    // since only 0x80 to 0xff stand for name bytes.
    if (text.compare(i, kPair.size(), kPair) == 0 && i + kPair.size() + 2 <= text.size() &&
        IsHex(text[i + kPair.size()]) && IsHex(text[i + kPair.size() + 1]) &&
        std::string("89abcdef").find(text[i + kPair.size()]) != std::string::npos) {
      out += "\\udc" + text.substr(i + kPair.size(), 2);
      // The pair is 12 characters long: 11 are skipped here and the loop's own step takes the
      // last.
      i += kPair.size() + 1;
      continue;
    }
    // Any other escape, an escaped backslash among them, as it is.
    out += text.substr(i, 2);
    ++i;
  }
  return out;
}

}  // namespace

std::string ReportName(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a plain char may be negative and would then never equal 0xED.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // U+DC80 to U+DCFF as the reader gives them: ED B2 80 to ED B3 BF.
    if (at(i) == 0xED && i + 2 < text.size() && (at(i + 1) == 0xB2 || at(i + 1) == 0xB3) &&
        (at(i + 2) & 0xC0) == 0x80) {
      // The second byte's low bit chooses the half, 0x80 to 0xBF or 0xC0 to 0xFF. For example ED
      // B3 A9 (U+DCE9) gives 0x80 + 0x40 + 0x29 = 0xE9.
      bytes += static_cast<char>(0x80 + ((at(i + 1) & 0x01) << 6) + (at(i + 2) & 0x3F));
      i += 2;
      continue;
    }
    bytes += text[i];
  }
  return bytes;
}

std::vector<std::string> ReportedOutputs(const std::string& reportText) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(reportText);
  // isObject has to be tested before the key lookup, which is an error on other kinds of value. A
  // missing "outputs" is looked up as null and so fails isArray.
  if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject() ||
      !root.isMember("exit_status") || !root["outputs"].isArray())
    throw std::runtime_error("not a report of velmora-stitch");
  std::vector<std::string> outputs;
  for (const Json::Value& output : root["outputs"])
    if (output.isString()) outputs.push_back(ReportName(output.asString()));
  return outputs;
}

std::string StitchReport::ToJson() const {
  Json::Value root(Json::objectValue);
  // Raised when a field changes its meaning or goes; new fields leave it.
  root["schema"] = 1;
  root["exit_status"] = exitStatus;
  root["result"] = exit_status::Name(exitStatus);
  root["message"] = message.empty() ? Json::Value(Json::nullValue) : Json::Value(FileNameUtf8(message));
  root["photos"] = Names(photos);
  // Tests whether a seed is present, not its value, so a seed of 0 is still reported as 0.
  root["seed"] = seed ? Json::Value(static_cast<Json::UInt>(*seed)) : Json::Value(Json::nullValue);
  if (!lens.empty()) {
    root["lens"]["type"] = lens;
    root["lens"]["hfov"] = hfov;
  } else {
    root["lens"] = Json::nullValue;
  }
  root["placed"] = placed ? Names(*placed) : Json::Value(Json::nullValue);
  // An empty array here says that no photo was left out, while null says that this was never
  // worked out.
  root["left_out"] = Objects(leftOut, [](const LeftOut& photo, Json::Value& entry) {
    entry["file"] = Name(photo.file);
    entry["why"] = photo.why;
  });
  root["poses"] = Objects(poses, [](const Pose& pose, Json::Value& entry) {
    entry["file"] = Name(pose.file);
    entry["yaw"] = pose.yaw;
    entry["pitch"] = pose.pitch;
    entry["roll"] = pose.roll;
  });
  if (residuals) {
    Json::Value& res = root["residuals"];
    res["control_points"] = static_cast<Json::UInt64>(residuals->points);
    res["mean_px"] = residuals->meanPx;
    res["max_px"] = residuals->maxPx;
    res["typical_pair_px"] = residuals->typicalPairPx;
    res["worst_pair_px"] = residuals->worstPairPx;
  } else {
    root["residuals"] = Json::nullValue;
  }
  Json::Value notes(Json::arrayValue);
  for (const std::string& notice : notices) notes.append(FileNameUtf8(notice));
  root["notices"] = notes;
  root["outputs"] = Names(outputs);
  if (width > 0) {
    root["output_size"]["width"] = width;
    root["output_size"]["height"] = height;
  } else {
    root["output_size"] = Json::nullValue;
  }
  // Unlike the fields above, this key is absent, not null, when the file was not cut.
  if (sphereWidth > 0) {
    Json::Value& sphere = root["cropped_from_sphere"];
    sphere["width"] = sphereWidth;
    sphere["height"] = sphereHeight;
    sphere["left"] = left;
    sphere["top"] = top;
  }
  // Wrapped in an optional only to fit Objects; it always holds a value, so "steps" is an array
  // even when empty.
  root["steps"] = Objects(std::optional<std::vector<StepTime>>(steps), [](const StepTime& step, Json::Value& entry) {
    entry["name"] = step.name;
    entry["seconds"] = step.seconds;
  });
  root["total_seconds"] = totalSeconds;
  root["memory_kb"]["before_jobs"] =
      memoryBeforeJobsKb ? Json::Value(static_cast<Json::Int64>(*memoryBeforeJobsKb)) : Json::Value(Json::nullValue);
  root["memory_kb"]["peak"] = static_cast<Json::Int64>(peakMemoryKb);

  // The builder's default of escaping non-ASCII characters must stay: Escaped looks for the
  // escapes and would miss raw UTF-8.
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  // Poses compared to a millionth of a degree need every digit.
  builder["precision"] = 17;
  return Escaped(Json::writeString(builder, root)) + "\n";
}

bool MayHoldReport(const std::filesystem::path& file) {
  const OutputTarget target = ExamineOutput(file);
  if (target.kind != OutputTarget::Kind::File) return target.kind == OutputTarget::Kind::Stream;
  std::error_code ec;
  if (!std::filesystem::exists(target.path, ec)) return true;
  try {
    // Called only for whether it throws; the names are discarded.
    ReportedOutputs(ReadWholeFile(target.path, 1 << 24));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void WriteStitchReport(const StitchReport& report, const std::filesystem::path& file) {
  WriteFileReplacing(file, report.ToJson(), FileMode::Plain);
}
