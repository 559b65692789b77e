// Shared pieces of the file-output tests: a private output folder, a progress display that
// records every message it is shown, and the captured diagnostic stream.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "panodata/ProgressDisplay.h"
#include "panodata/ProgressDisplayMulti.h"
#include "platform/run_temp_dir.h"
#include "zeriv_utils/diagnostics.h"

namespace file_test {

// A fresh folder inside the run's private temporary folder.
inline std::filesystem::path freshFolder(const std::string& name) {
  const std::filesystem::path dir = platform::runTempDir() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Remembers each distinct message in the order shown.
class RecordingDisplay : public AppBase::ProgressDisplay {
 public:
  void setMessage(const std::string& message) override {
    AppBase::ProgressDisplay::setMessage(message);
    if (messages.empty() || messages.back() != message) messages.push_back(message);
  }
  void updateProgressDisplay() override {}
  std::vector<std::string> messages;
};

// The same for the task stack of a multi-progress display: the innermost task's message.
class RecordingMultiDisplay : public AppBase::MultiProgressDisplay {
 public:
  RecordingMultiDisplay() { pushTask(AppBase::ProgressTask("Remapping", "", 1.0)); }
  std::vector<std::string> messages;

 protected:
  void updateProgressDisplay() override {
    if (tasks.empty()) return;
    const std::string& m = tasks.back().message;
    if (!m.empty() && (messages.empty() || messages.back() != m)) messages.push_back(m);
  }
};

// Captures the diagnostic lines for the life of the object.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics() : previous_(zeriv_utils::setDiagnosticStream(&stream_)) {}
  ~CapturedDiagnostics() { zeriv_utils::setDiagnosticStream(previous_); }
  std::string text() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
  std::ostream* previous_;
};

}  // namespace file_test
