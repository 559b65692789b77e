/*
 * Tracks nested tasks on a stack and redraws the display as they change. Starting a subtask pushes
 * it, finishing pops it, and progress calls act on the innermost one. Progress made there is
 * passed outwards, scaled at each level, so the outermost task can show the overall state.
 * Cancelling only sets a flag that running work has to query.
 */
#include "panodata/ProgressDisplay.h"

#include <iomanip>
#include <sstream>

#include "zeriv_utils/utils.h"

namespace AppBase {

void ProgressDisplay::setMessage(const std::string& message) {
  if (!noSubtask()) currentTask().message = message;
}

std::string ProgressDisplay::getMessage() const {
  return subtasks.empty() ? std::string() : subtasks.back().message;
}

double ProgressDisplay::getTaskMaximum() const {
  return subtasks.empty() ? 0.0 : subtasks.back().maximum;
}

double ProgressDisplay::getTaskProgress() const {
  return subtasks.empty() ? 0.0 : subtasks.back().progress;
}

void ProgressDisplay::setTaskProgress(double value) {
  // Progress never moves backwards here; an equal value changes no amount but still redraws.
  if (noSubtask() || value < currentTask().progress) return;
  propagateProgress(value);
  updateProgressDisplay();
}

void ProgressDisplay::increaseTaskProgress(double step) {
  setTaskProgress(getTaskProgress() + step);
}

void ProgressDisplay::finishSubtask() {
  subtaskFinished();
  if (!noSubtask()) {
    // A copy is needed because pop_back destroys the entry. A task with maximum 0 passed nothing
    // up while it ran, so its whole step is credited to the direct parent now.
    const ProgressSubtask finished = currentTask();
    subtasks.pop_back();
    if (finished.maximum == 0.0 && !subtasks.empty())
      subtasks.back().progress += finished.subStepSize;
  }
  updateProgressDisplay();
}

bool ProgressDisplay::isCancelled() const { return cancelled; }

void ProgressDisplay::cancel() { cancelled = true; }

void ProgressDisplay::propagateProgress(double value) {
  if (noSubtask()) return;
  double d = value - currentTask().progress;
  if (d <= 0.0) return;
  for (auto it = subtasks.rbegin(); it != subtasks.rend(); ++it) {
    it->progress += d;
    // A subtask without a measurable amount cannot say what its progress is worth above.
    if (!it->propagatesProgress || it->maximum == 0.0) break;
    // A task's full maximum is worth subStepSize units of its parent. With maximum 10 and step 20,
    // an advance of 5 adds 5 * 20 / 10 = 10 to the parent, and that 10 is scaled again for the
    // next level.
    d = d * it->subStepSize / it->maximum;
  }
}

ProgressSubtask& ProgressDisplay::currentTask() { return subtasks.back(); }

bool ProgressDisplay::noSubtask() const { return subtasks.empty(); }

void ProgressDisplay::startSubtask(const std::string& message, double maximum,
                                   double subStepSize, bool propagatesProgress) {
  subtasks.emplace_back(message, maximum, subStepSize, propagatesProgress);
  subtaskStarted();
  updateProgressDisplay();
}

void ProgressDisplay::startSubtask(const std::string& message, double maximum) {
  // The stored step is not used up: later calls of this overload reuse it until setNextSubtaskStep
  // changes it, and 0 gives subtasks that pass nothing up.
  if (nextSubtaskStep > 0.0)
    startSubtask(message, maximum, nextSubtaskStep, nextSubtaskPropagates);
  else
    startSubtask(message, maximum, 0.0, false);
}

void ProgressDisplay::setNextSubtaskStep(double subStepSize, bool propagatesProgress) {
  if (subStepSize < 0.0) return;
  nextSubtaskStep = subStepSize;
  nextSubtaskPropagates = propagatesProgress;
}

void StreamProgressDisplay::updateProgressDisplay() {
  constexpr int lineWidth = 81;
  constexpr std::size_t messageBudget = 70;
  if (!lineStarted) {
    stream << '\n' << std::flush;
    lineStarted = 1;
  }
  std::ostringstream line;
  line.fill('\b');
  line.width(lineWidth);
  bool first = true;
  for (const ProgressSubtask& task : subtasks) {
    if (line.str().size() + task.message.size() > messageBudget) break;
    if (!first) line << ", ";
    line << task.message;
    first = false;
  }
  // The outermost task alone decides the form: 2.5 of 10 shows as 25%. Without a task, or with
  // maximum 0, there is nothing to divide by, so each redraw advances the spinner one character
  // and wraps at its end.
  if (!subtasks.empty() && subtasks.front().maximum != 0.0) {
    const ProgressSubtask& outer = subtasks.front();
    line << ": " << std::setw(3)
         << zeriv_utils::roundToNearestInt(outer.progress * 100.0 / outer.maximum) << "%";
  } else {
    spinnerPosition = (spinnerPosition + 1) % static_cast<int>(spinner.size());
    line << ": " << spinner[spinnerPosition] << "   ";
  }
  const int rest = lineWidth - static_cast<int>(line.str().size());
  line << std::setw(rest > 0 ? rest : 0) << " ";
  stream << line.str() << std::flush;
}

}  // namespace AppBase
