/*
 * Turns a level, a source place and a message into one line, and sends lines to a stream or to an
 * installed sink. One mutex guards the stream pointer, the sink and the writes made here, so lines
 * from several threads do not mix. Both routes can end at standard error: the first when no stream
 * is set, the second when there is no sink either.
 */
#include "zeriv_utils/diagnostics.h"

#include <cstring>
#include <iostream>
#include <mutex>

namespace zeriv_utils {
namespace {

// A local static is built on first use, so diagnostics also work while other files' static objects
// are being constructed.
std::mutex& diagMutex() {
  static std::mutex m;
  return m;
}

std::ostream*& diagStream() {
  static std::ostream* s = nullptr;
  return s;
}

ToolkitLogSink& toolkitSink() {
  static ToolkitLogSink sink;
  return sink;
}

const char* prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "ERROR: ";
    case LogLevel::Warn: return "WARN: ";
    case LogLevel::Fatal: return "FATAL: ";
  }
  return "ERROR: ";
}

}  // namespace

std::string qualifiedFunctionName(const char* pretty) {
  std::string s(pretty ? pretty : "");
  // Cut the argument list: the first '(' at template depth 0 that is not part of "operator()".
  int depth = 0;
  std::size_t open = std::string::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (c == '(' && depth == 0) {
      // In "A::operator()(int)" the first '(' belongs to the name; it is skipped with its ')', and
      // the second one starts the argument list.
      if (i >= 8 && s.compare(i - 8, 8, "operator") == 0 && i + 1 < s.size() && s[i + 1] == ')') {
        ++i;
        continue;
      }
      open = i;
      break;
    }
  }
  // The cut must come before the search for blanks: "void A::f(int) const" becomes "void A::f",
  // whose last blank gives "A::f". Uncut, the last blank would leave "const".
  if (open != std::string::npos) s.erase(open);
  // Drop the return type: the last blank at template depth 0.
  depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (c == ' ' && depth == 0) start = i + 1;
  }
  return s.substr(start);
}

std::string formatDiagnostic(LogLevel level, const char* file, int line,
                             const std::string& function, const std::string& message) {
  std::string out = prefix(level);
  out += " (";
  out += file ? file : "";
  out += ':';
  out += std::to_string(line);
  out += ") ";
  out += function;
  out += "(): ";
  if (level == LogLevel::Fatal) out += "(): ";
  out += message;
  return out;
}

void writeDiagnostic(LogLevel level, const char* file, int line,
                     const std::string& function, const std::string& message) {
  const std::string text = formatDiagnostic(level, file, line, function, message);
  std::lock_guard<std::mutex> lock(diagMutex());
  std::ostream& os = diagStream() ? *diagStream() : std::cerr;
  os << text << '\n';
  os.flush();
}

std::ostream* setDiagnosticStream(std::ostream* stream) {
  std::lock_guard<std::mutex> lock(diagMutex());
  std::ostream* old = diagStream();
  // Only the pointer is kept, so the stream must outlive its use here; the caller keeps ownership.
  diagStream() = stream;
  return old;
}

ToolkitLogSink setToolkitLogSink(ToolkitLogSink sink) {
  std::lock_guard<std::mutex> lock(diagMutex());
  ToolkitLogSink old = std::move(toolkitSink());
  toolkitSink() = std::move(sink);
  return old;
}

void logToToolkit(LogLevel level, const std::string& line) {
  ToolkitLogSink sink;
  {
    std::lock_guard<std::mutex> lock(diagMutex());
    // The copy lets the call happen after the lock is released.
    sink = toolkitSink();
    if (!sink) {
      std::ostream& os = diagStream() ? *diagStream() : std::cerr;
      os << line << '\n';
      os.flush();
      return;
    }
  }
  // Called without the lock, so a sink may write diagnostics or install another sink without
  // blocking on the mutex. A sink replaced in the meantime can still receive this line.
  sink(level, line);
}

}  // namespace zeriv_utils
