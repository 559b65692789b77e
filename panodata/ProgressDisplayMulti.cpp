/*
 * Rolls progress up a task stack: a change in the innermost task is scaled by each enclosing
 * task's step until it reaches the outermost, whose value goes to the sink. The adaptor mirrors
 * the stack on a ProgressDisplay through hooks that run while the affected task is still the last
 * entry, so each push needs its own pop.
 */
#include "panodata/ProgressDisplayMulti.h"

namespace AppBase {

void MultiProgressDisplay::pushTask(const ProgressTask& task) {
  tasks.push_back(task);
  taskAdded();
  updateProgressDisplay();
}

void MultiProgressDisplay::popTask() {
  if (tasks.empty()) return;
  taskRemove();
  // A task that measures progress credits its parent through setProgress; one that does not adds a
  // whole parent step here instead.
  if (!tasks.back().measuresProgress && tasks.size() >= 2) {
    ProgressTask& parent = tasks[tasks.size() - 2];
    parent.progress += parent.subStepSize;
  }
  tasks.pop_back();
  updateProgressDisplay();
}

int MultiProgressDisplay::sinkPercent(double progress) {
  // An outermost progress of 0.5 gives 12.5 + 46 = 58.5, which is cut to 58.
  const double percent = progress * 100.0 * 0.25 + 46.0;
  // Rounding in the roll-up can take the outermost progress a little past 1.
  if (percent >= 71.0) return 71;
  if (percent <= 46.0) return 46;
  return static_cast<int>(percent);
}

void MultiProgressDisplay::setProgress(double progress) {
  if (tasks.empty()) return;
  // Only the difference travels up: going from 0.2 to 0.6 under a parent step of 0.25 adds 0.4 *
  // 0.25 = 0.1 to the parent.
  double d = progress - tasks.back().progress;
  tasks.back().progress = progress;
  for (auto it = tasks.rbegin() + 1; it != tasks.rend(); ++it) {
    d *= it->subStepSize;
    it->progress += d;
  }
  ProgressTask& top = tasks.back();
  if (top.progress - top.lastDisplayedProgress > minimumPrintStep) {
    updateProgressDisplay();
    top.lastDisplayedProgress = top.progress;
  }
  // The sink is asked last, so the new progress is already stored when ProgressCancelled leaves.
  const double outer = tasks.front().progress;
  if (outer >= 0.0 && progressSink && !progressSink->Update(sinkPercent(outer), 1))
    throw ProgressCancelled();
}

void MultiProgressDisplay::increase() {
  if (tasks.empty()) return;
  setProgress(tasks.back().progress + tasks.back().subStepSize);
}

void MultiProgressDisplay::setMessage(const std::string& message) {
  if (tasks.empty()) return;
  tasks.back().message = message;
  updateProgressDisplay();
}

void MultiProgressDisplayAdaptor::updateProgressDisplay() {
  if (tasks.empty()) return;
  const ProgressTask& top = tasks.back();
  std::string text;
  if (top.message.empty())
    text = top.shortMessage;
  else if (top.shortMessage.empty())
    text = top.message;
  else
    text = top.shortMessage + " (" + top.message + ")";
  display.setMessage(text);
  display.setTaskProgress(top.progress);
}

void MultiProgressDisplayAdaptor::taskAdded() {
  // This must precede startSubtask, which gives the new subtask the step set here.
  if (tasks.size() >= 2) display.setNextSubtaskStep(tasks[tasks.size() - 2].subStepSize, true);
  display.startSubtask(tasks.back().message, 1.0);
}

void MultiProgressDisplayAdaptor::taskRemove() { display.finishSubtask(); }

std::unique_ptr<MultiProgressDisplay> newAdaptor(ProgressDisplay* display,
                                                 virProgress* progressSink) {
  if (display) return std::make_unique<MultiProgressDisplayAdaptor>(*display, progressSink);
  return std::make_unique<DummyMultiProgressDisplay>();
}

}  // namespace AppBase
