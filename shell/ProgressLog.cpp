/*
 * Remembers the step and tenth last logged and stays silent while both are unchanged.
 */
#include "shell/ProgressLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string ProgressLog::Line(const ProgressStep& step, double percent) {
  if (!std::isfinite(percent)) return {};
  const double span = step.end - step.start;
  // A step without width counts as complete, which avoids dividing by zero.
  const double within = span > 0 ? std::clamp((percent - step.start) / span, 0.0, 1.0) : 1.0;
  // The 1e-9 makes up for rounding just below a tenth. In a step from 20 to 60, 32 percent is 0.3
  // of it, logged as 30%.
  const int tenth = static_cast<int>(std::floor(within * 10 + 1e-9));
  if (step.name == m_step && tenth == m_tenth) return {};
  m_step = step.name;
  m_tenth = tenth;
  char text[64];
  std::snprintf(text, sizeof text, ": %d%% (%.0f%% of the job)", tenth * 10, std::clamp(percent, 0.0, 100.0));
  return "Progress of " + step.name + text;
}

ProgressStep WholeBarStep(const std::string& message) {
  const std::size_t end = message.find_last_not_of(". ");
  return {end == std::string::npos ? std::string("the job") : message.substr(0, end + 1), 0, 100};
}

void ProgressLog::Restart() {
  m_step.clear();
  m_tenth = -1;
}
