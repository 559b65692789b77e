// The stitch jobs' progress as the command line shows it: one line on standard error when a
// step begins, the time each step took, and the cancel a signal asked for.
#pragma once

#include "zeriv_utils/virProgress.h"

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct StepTime {
  std::string name;
  double seconds = 0;
};

class ConsoleProgress : public virProgress {
 public:
  enum class Job { Preview, Save };

  // Without showSteps the steps are only timed.
  explicit ConsoleProgress(std::ostream& out, bool showSteps = true)
      : m_out(out), m_showSteps(showSteps) {}

  // The job whose percentages follow: they name its steps.
  void BeginJob(Job job);
  // A step of the run's own, outside the jobs.
  void BeginStep(const std::string& name);
  // Ends the step that runs.
  void EndStep();

  bool Update(int percent, int detail) override;
  bool IsCancelled() override;

  std::vector<StepTime> Steps() const;
  // True once the named step has begun.
  bool Began(const std::string& name) const;

 private:
  void StartLocked(const std::string& name);
  void EndLocked();

  std::ostream& m_out;
  bool m_showSteps;
  mutable std::mutex m_lock;
  Job m_job = Job::Preview;
  int m_stepRank = -1;  // of the job's step that runs; a lower percentage starts none
  std::string m_current;
  std::chrono::steady_clock::time_point m_started;
  std::vector<StepTime> m_steps;
};
