// Captures the engine's diagnostic lines for the lifetime of the object.
#pragma once

#include <sstream>
#include <string>

#include "zeriv_utils/diagnostics.h"

class DiagnosticCapture {
 public:
  DiagnosticCapture() : previous_(zeriv_utils::setDiagnosticStream(&lines_)) {}
  ~DiagnosticCapture() { zeriv_utils::setDiagnosticStream(previous_); }
  DiagnosticCapture(const DiagnosticCapture&) = delete;
  DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

  std::string text() const { return lines_.str(); }

 private:
  std::ostringstream lines_;
  std::ostream* previous_;
};
