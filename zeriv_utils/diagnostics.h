// Diagnostic lines of the engine: "ERROR: ", "WARN: " or "FATAL: ", then the source place,
// the qualified function name and the message. The engine never includes the GUI toolkit;
// the application connects the toolkit sink to its own log.
#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace zeriv_utils {

enum class LogLevel { Error, Warn, Fatal };

// "void ZerivBase::Foo::bar(int) const" -> "ZerivBase::Foo::bar"
std::string qualifiedFunctionName(const char* prettyFunction);

// The whole line, without a newline.
std::string formatDiagnostic(LogLevel level, const char* file, int line,
                             const std::string& function, const std::string& message);

// Writes the line to the diagnostic stream (standard error unless redirected), newline, flush.
void writeDiagnostic(LogLevel level, const char* file, int line,
                     const std::string& function, const std::string& message);

// Where engine lines that belong in the application's log go ("to the toolkit's log");
// standard error until the application installs its sink. Returns the previous sink.
using ToolkitLogSink = std::function<void(LogLevel, const std::string& line)>;
ToolkitLogSink setToolkitLogSink(ToolkitLogSink sink);
void logToToolkit(LogLevel level, const std::string& line);

// Redirects the diagnostic stream (tests capture it); nullptr restores standard error.
// Returns the previous stream.
std::ostream* setDiagnosticStream(std::ostream* stream);

}  // namespace zeriv_utils

#define ZERIV_DIAG_(level, msg)                                                         \
  do {                                                                                  \
    std::ostringstream zeriv_diag_msg_;                                                 \
    zeriv_diag_msg_ << msg;                                                             \
    ::zeriv_utils::writeDiagnostic(level, __FILE__, __LINE__,                           \
                                   ::zeriv_utils::qualifiedFunctionName(__PRETTY_FUNCTION__), \
                                   zeriv_diag_msg_.str());                              \
  } while (0)

// Usage: ZERIV_ERROR("could not open " << name);
#define ZERIV_ERROR(msg) ZERIV_DIAG_(::zeriv_utils::LogLevel::Error, msg)
#define ZERIV_WARN(msg) ZERIV_DIAG_(::zeriv_utils::LogLevel::Warn, msg)
#define ZERIV_FATAL(msg) ZERIV_DIAG_(::zeriv_utils::LogLevel::Fatal, msg)
