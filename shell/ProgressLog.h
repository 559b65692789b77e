// Which progress reports reach the log: the first of each step and then one per tenth of
// the step, each with the step's name, so that a long job leaves a few lines, not thousands.
#pragma once

#include <string>

struct ProgressStep {
  std::string name;
  double start = 0, end = 100;  // the step's share of the bar, in percent
};

// A bar that is one step from 0 to 100, named by its dialog's message without the trailing
// dots and spaces.
ProgressStep WholeBarStep(const std::string& message);

class ProgressLog {
 public:
  // The line to log for a report of percent (of the whole bar) within step, or empty when
  // the step has moved less than a tenth since the last line.
  std::string Line(const ProgressStep& step, double percent);
  // A new bar: its first report is logged whatever the last one was.
  void Restart();

 private:
  std::string m_step;
  int m_tenth = -1;
};
