// The task-stack progress interface of the engine's loops: `MultiProgressDisplay`
// with an optional outside sink (`virProgress`, which receives 46..71 %), the discarding
// `DummyMultiProgressDisplay`, and `MultiProgressDisplayAdaptor`, which forwards the stack to a
// `ProgressDisplay`.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "panodata/ProgressDisplay.h"
#include "zeriv_utils/virProgress.h"

namespace AppBase {

// Thrown by setProgress when the sink refuses a percentage: the loops that report unwind
// (their tasks popped, their images released) and the run ends.
class ProgressCancelled : public std::runtime_error {
 public:
  ProgressCancelled() : std::runtime_error("cancelled") {}
};

// One entry of a MultiProgressDisplay's task stack; progress runs from 0 to 1.
struct ProgressTask {
  ProgressTask(const std::string& shortMessage, const std::string& message, double subStepSize,
               double progress = 0.0)
      : shortMessage(shortMessage), message(message), subStepSize(subStepSize),
        progress(progress) {}

  std::string shortMessage;  // title, e.g. "Remapping"
  std::string message;       // detail, often empty
  double subStepSize;        // what increase adds; weight of a subtask's progress in this task
  double progress;
  bool measuresProgress = true;
  double lastDisplayedProgress = -1.0;
};

// A stack of named tasks. Shows nothing itself; subclasses draw. Every setProgress also hands
// the outermost task's progress to the sink as a percentage from 46 to 71, and throws
// ProgressCancelled when the sink answers false. Operations on an empty stack do nothing.
class MultiProgressDisplay {
 public:
  explicit MultiProgressDisplay(double minimumPrintStep = 0.02, virProgress* progressSink = nullptr)
      : progressSink(progressSink), minimumPrintStep(minimumPrintStep) {}
  MultiProgressDisplay(const MultiProgressDisplay&) = delete;
  MultiProgressDisplay& operator=(const MultiProgressDisplay&) = delete;
  virtual ~MultiProgressDisplay() { progressSink = nullptr; }

  void pushTask(const ProgressTask& task);
  void popTask();
  void setProgress(double progress);
  void increase();
  void setMessage(const std::string& message);
  // The innermost task; requires a task.
  ProgressTask& topTask() { return tasks.back(); }
  const std::vector<ProgressTask>& taskStack() const { return tasks; }

  // The sink percentage for an outermost progress p: 46 + 25 p truncated, within 46..71.
  static int sinkPercent(double progress);

 protected:
  virtual void updateProgressDisplay() {}
  virtual void taskAdded() {}
  virtual void taskRemove() {}

  std::vector<ProgressTask> tasks;  // outermost first
  virProgress* progressSink;
  double minimumPrintStep;
};

// Discards everything; one per worker stripe of a threaded remap.
class DummyMultiProgressDisplay : public MultiProgressDisplay {
 public:
  DummyMultiProgressDisplay() : MultiProgressDisplay(0.02, nullptr) {}
};

// Forwards the task stack to a ProgressDisplay: each task is a subtask of maximum 1.
class MultiProgressDisplayAdaptor : public MultiProgressDisplay {
 public:
  explicit MultiProgressDisplayAdaptor(ProgressDisplay& display, virProgress* progressSink = nullptr)
      : MultiProgressDisplay(0.0, progressSink), display(display) {}

 protected:
  void updateProgressDisplay() override;
  void taskAdded() override;
  void taskRemove() override;

  ProgressDisplay& display;
};

// An adaptor on the display with the sink, or a dummy (no sink) without a display. The caller
// owns the result.
std::unique_ptr<MultiProgressDisplay> newAdaptor(ProgressDisplay* display, virProgress* progressSink);

}  // namespace AppBase
