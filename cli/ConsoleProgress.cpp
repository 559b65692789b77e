/*
 * Turns the percentages of a stitch job into named, timed steps. BeginJob picks the table, Update
 * finds the step that a percentage falls in, and starting a step closes the one before it. The
 * caller's own steps pass through the same start and end, so one list holds both kinds. A mutex
 * guards the step state, while the cancel flag is read without it.
 */
#include "cli/ConsoleProgress.h"

#include "cli/CancelSignals.h"
#include "stitch/jobs/StitchProgress.h"

#include <iterator>

namespace {

struct JobStep {
  int from;  // the first percentage that belongs to the step
  const char* name;
};
// The step a percentage of each job falls in, in the order the job reports them.
constexpr JobStep kPreviewSteps[] = {
    {0, "detect features"},
    {stitch_progress::kMatchingStart, "match features"},
    {stitch_progress::kMatchingEnd, "optimise"},
    {stitch_progress::kRemapStart, "remap preview"},
    {stitch_progress::kBlendStart, "blend preview"},
};
constexpr JobStep kSaveSteps[] = {
    {0, "remap"},
    {stitch_progress::kBlendStart, "blend"},
};

}  // namespace

void ConsoleProgress::BeginJob(Job job) {
  std::lock_guard<std::mutex> lock(m_lock);
  EndLocked();
  m_job = job;
  // Below every rank, so the job's first report starts a step even at 0 percent.
  m_stepRank = -1;
}

void ConsoleProgress::BeginStep(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_lock);
  StartLocked(name);
}

void ConsoleProgress::EndStep() {
  std::lock_guard<std::mutex> lock(m_lock);
  EndLocked();
}

// The caller holds m_lock, here and in EndLocked; std::mutex cannot be locked twice by one thread.
void ConsoleProgress::StartLocked(const std::string& name) {
  EndLocked();
  m_current = name;
  m_started = std::chrono::steady_clock::now();
  if (m_showSteps) m_out << "velmora-stitch: " << name << std::endl;
}

void ConsoleProgress::EndLocked() {
  // An empty name means that no step runs, so ending twice records nothing.
  if (m_current.empty()) return;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - m_started;
  m_steps.push_back({m_current, took.count()});
  m_current.clear();
}

bool ConsoleProgress::Update(int percent, int) {
  if (IsCancelled()) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  const JobStep* steps = m_job == Job::Preview ? kPreviewSteps : kSaveSteps;
  const int count = static_cast<int>(m_job == Job::Preview ? std::size(kPreviewSteps) : std::size(kSaveSteps));
  int rank = 0;
  while (rank + 1 < count && percent >= steps[rank + 1].from) ++rank;
  // A report that jumps ahead starts only the step it lands in: from rank 0 to rank 2, a preview
  // goes straight to "optimise" and "match features" is never listed.
  if (rank > m_stepRank) {
    m_stepRank = rank;
    StartLocked(steps[rank].name);
  }
  return true;
}

bool ConsoleProgress::IsCancelled() { return cancel_signals::Received() != 0; }

std::vector<StepTime> ConsoleProgress::Steps() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_steps;
}

bool ConsoleProgress::Began(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_current == name) return true;
  for (const StepTime& step : m_steps)
    if (step.name == name) return true;
  return false;
}
