#include "platform/maker_mark.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {
namespace {

// The fields of /proc/<pid>/stat after the command's name, from field 3 (the state) on;
// empty when the process is gone.
std::string statFields(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos ? std::string() : text.substr(close + 1);
}

// Field 22: the start time in clock ticks; 0 when unknown.
unsigned long long startTimeOf(const std::string& fields) {
  std::istringstream in(fields);
  std::string field;
  for (int i = 3; i <= 22; ++i)
    if (!(in >> field)) return 0;
  unsigned long long value = 0;
  const auto [at, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && at == field.data() + field.size() ? value : 0;
}

// A process killed outright stays a zombie until its parent reaps it, which an init that
// does not reap never does: it has ended all the same.
bool isZombie(const std::string& fields) {
  std::istringstream in(fields);
  char state = 0;
  return (in >> state) && (state == 'Z' || state == 'X');
}

// The host's name as letters and digits, at most 24 of them.
std::string hostPart() {
  char name[256] = {};
  std::string host;
  if (::gethostname(name, sizeof name - 1) == 0)
    for (const char* c = name; *c && host.size() < 24; ++c)
      if (std::isalnum(static_cast<unsigned char>(*c))) host += *c;
  return host.empty() ? "host" : host;
}

bool readNumber(const std::string& text, unsigned long long& value) {
  const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && at == text.data() + text.size();
}

}  // namespace

unsigned long long processStartTime(long pid) { return startTimeOf(statFields(pid)); }

bool processHasEnded(long pid, unsigned long long startTime) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  // Alive by number: ended only when the number now belongs to a later process, or the
  // process only waits to be reaped.
  const std::string fields = statFields(pid);
  const unsigned long long now = startTimeOf(fields);
  if (startTime != 0 && now != 0 && now != startTime) return true;
  return now == startTime && isZombie(fields);
}

std::string fitFileName(const std::string& head, const std::string& tail) {
  constexpr std::size_t kNameMax = 255;
  if (head.size() + tail.size() <= kNameMax) return head + tail;
  std::size_t keep = kNameMax > tail.size() ? kNameMax - tail.size() : 0;
  while (keep > 0 && (static_cast<unsigned char>(head[keep]) & 0xC0) == 0x80) --keep;  // not inside a character
  return head.substr(0, keep) + tail;
}

std::string makerMark() {
  // Asked each time: a child made by fork is a maker of its own.
  const long pid = static_cast<long>(::getpid());
  return hostPart() + "." + std::to_string(pid) + "." + std::to_string(processStartTime(pid));
}

Maker makerState(const std::string& mark) {
  const std::size_t second = mark.rfind('.');
  if (second == std::string::npos || second == 0) return Maker::unknown;
  const std::size_t first = mark.rfind('.', second - 1);
  if (first == std::string::npos || mark.substr(0, first) != hostPart()) return Maker::unknown;
  unsigned long long pid = 0, started = 0;
  if (!readNumber(mark.substr(first + 1, second - first - 1), pid) || !readNumber(mark.substr(second + 1), started) ||
      started == 0 || pid == 0)
    return Maker::unknown;
  return processHasEnded(static_cast<long>(pid), started) ? Maker::gone : Maker::alive;
}

}  // namespace platform
