// Subtask progress displays: `ProgressDisplay`, a stack of subtasks with maxima and
// a cancel flag whose redraw subclasses provide, and `StreamProgressDisplay`, which draws it as
// one self-overwriting text line on a stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace AppBase {

// One entry of a ProgressDisplay's subtask stack.
struct ProgressSubtask {
  std::string message;
  double maximum = 0.0;       // 0: no measurable amount
  double subStepSize = 0.0;   // part of the parent's progress the whole subtask stands for
  bool propagatesProgress = false;
  double progress = 0.0;

  ProgressSubtask() = default;
  ProgressSubtask(const std::string& message, double maximum, double subStepSize,
                  bool propagatesProgress)
      : message(message), maximum(maximum), subStepSize(subStepSize),
        propagatesProgress(propagatesProgress) {}
};

// A stack of subtasks, innermost last. The getters and setters act on the innermost subtask;
// on an empty stack they do nothing and the getters give "" and 0.
class ProgressDisplay {
 public:
  ProgressDisplay() = default;
  // Virtual operations in a fixed slot order.
  virtual ~ProgressDisplay() = default;
  virtual void setMessage(const std::string& message);
  virtual std::string getMessage() const;
  virtual double getTaskMaximum() const;
  virtual double getTaskProgress() const;
  // Ignored without a subtask or below the current progress.
  virtual void setTaskProgress(double value);
  virtual void increaseTaskProgress(double step);
  virtual void finishSubtask();
  virtual bool isCancelled() const;
  virtual void cancel();
  virtual void updateProgressDisplay() = 0;

 protected:
  virtual void subtaskStarted() {}
  virtual void subtaskFinished() {}
  virtual void propagateProgress(double value);

 public:
  // The innermost subtask; requires a subtask (see noSubtask).
  virtual ProgressSubtask& currentTask();
  virtual bool noSubtask() const;

  void startSubtask(const std::string& message, double maximum, double subStepSize,
                    bool propagatesProgress);
  void startSubtask(const std::string& message, double maximum);
  // The step and propagate flag that startSubtask(message, maximum) gives new subtasks; a
  // negative step is ignored.
  void setNextSubtaskStep(double subStepSize, bool propagatesProgress = true);

 protected:
  std::vector<ProgressSubtask> subtasks;  // outermost first
  bool cancelled = false;
  double nextSubtaskStep = 0.0;
  bool nextSubtaskPropagates = true;
};

// Draws the subtask stack on a stream as one line that each redraw overwrites with backspaces:
// the messages, then the percentage of the outermost subtask or a spinner.
class StreamProgressDisplay : public ProgressDisplay {
 public:
  explicit StreamProgressDisplay(std::ostream& stream) : stream(stream) {}
  ~StreamProgressDisplay() override = default;

  void updateProgressDisplay() override;

 protected:
  std::ostream& stream;
  int lineStarted = 0;
  std::string spinner = "-\\|/";
  int spinnerPosition = 0;
};

}  // namespace AppBase
