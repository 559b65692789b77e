// progress displays: the task roll-up, the 46..71 sink, the adaptor onto a subtask
// display, the stream line, and the guards for zero maxima and empty stacks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "panodata/ProgressDisplay.h"
#include "panodata/ProgressDisplayMulti.h"

using namespace AppBase;

namespace {

class RecordingSink : public virProgress {
 public:
  // The percentage is recorded before the answer is given, so a refused value is also the last one
  // in the list. Returning false is how a sink asks for the work to stop.
  bool Update(int percent, int detail) override {
    percents.push_back(percent);
    details.push_back(detail);
    return percent < refuseFrom;
  }
  // Far above the 71 that the display sends at most, so a sink refuses nothing unless a test
  // lowers this.
  int refuseFrom = 1000;
  std::vector<int> percents;
  std::vector<int> details;
};

// A subtask display that records what it was asked to draw.
class RecordingDisplay : public ProgressDisplay {
 public:
  // Counts the redraw requests and draws nothing, which lets the tests look at the subtask state
  // alone.
  void updateProgressDisplay() override { ++redraws; }
  const std::vector<ProgressSubtask>& stack() const { return subtasks; }
  int redraws = 0;
};

TEST(MultiProgressDisplay, SinkGetsFortySixToSeventyOne) {
  struct Case { double progress; int percent; };
  // The percentage is 46 + 25 x progress with the fraction cut off: 0.5 gives 58.5 and so 58, and
  // 0.04 gives 47.
  for (const Case& c : {Case{0.5, 58}, Case{1.0, 71}, Case{0.0, 46}, Case{0.04, 47}}) {
    RecordingSink sink;
    MultiProgressDisplay display(0.0, &sink);
    display.pushTask(ProgressTask("Remapping", "", 0.01, 0));
    display.setProgress(c.progress);
    // Exactly one report is expected, so pushing the task must not send anything to the sink by
    // itself.
    ASSERT_EQ(sink.percents.size(), 1u);
    EXPECT_EQ(sink.percents[0], c.percent) << c.progress;
    EXPECT_EQ(sink.details[0], 1);
    display.popTask();
  }
  // Accumulated steps can end slightly above 1, so the result is capped at 71.
  EXPECT_EQ(MultiProgressDisplay::sinkPercent(1.0 + 1e-9), 71);
  EXPECT_EQ(MultiProgressDisplay::sinkPercent(1.2), 71);  // never past the stitch's share
}

TEST(MultiProgressDisplay, ARemapOf2000RowsDrivesTheSinkFrom46To71) {
  RecordingSink sink;
  std::ostringstream out;
  StreamProgressDisplay stream(out);
  auto display = newAdaptor(&stream, &sink);
  const int rows = 2000;
  display->pushTask(ProgressTask("Remapping", "", 1.0 / rows, 0));
  // Using y + 1 makes the last row report exactly 1.0. The first row gives 46 + 25 / 2000, which
  // is still cut to 46.
  for (int y = 0; y < rows; ++y) display->setProgress(static_cast<double>(y + 1) / rows);
  display->popTask();
  // One report per row, with none added by the push or the pop.
  ASSERT_EQ(sink.percents.size(), static_cast<std::size_t>(rows));
  EXPECT_EQ(sink.percents.front(), 46);
  EXPECT_EQ(sink.percents.back(), 71);
  for (std::size_t i = 1; i < sink.percents.size(); ++i) {
    ASSERT_GE(sink.percents[i], sink.percents[i - 1]) << i;
    ASSERT_LE(sink.percents[i], 71);
  }
  // The number is drawn after backspaces that make up for missing digits. With three digits there
  // are none, so the message and the 100% stand next to each other in the output.
  EXPECT_NE(out.str().find("Remapping: 100%"), std::string::npos);
}

TEST(MultiProgressDisplay, ARefusedPercentageEndsTheLoopThatReported) {
  RecordingSink sink;
  sink.refuseFrom = 60;
  MultiProgressDisplay display(0.0, &sink);
  display.pushTask(ProgressTask("Remapping", "", 0.01, 0));
  // Declared outside the loop so that it can be read after the exception. The throw comes before
  // the increment, so the counter stays at the row that was refused: 55, whose progress is 0.56.
  int rows = 0;
  EXPECT_THROW(
      for (; rows < 100; ++rows) display.setProgress((rows + 1) / 100.0), ProgressCancelled);
  EXPECT_EQ(sink.percents.back(), 60);
  EXPECT_EQ(rows, 55);  // 46 + 25 * 0.56 is the first refused percentage
}

TEST(MultiProgressDisplay, InnerTasksRollUpIntoTheOuter) {
  MultiProgressDisplay display(0.0, nullptr);
  display.pushTask(ProgressTask("Stitching", "", 0.5, 0));
  display.pushTask(ProgressTask("Remapping", "", 0.1, 0));
  display.setProgress(0.5);
  // The parent moves by the child's change times the parent's own step: 0.5 x 0.5 = 0.25. The
  // child's step of 0.1 plays no part.
  EXPECT_DOUBLE_EQ(display.taskStack()[0].progress, 0.25);
  display.setProgress(1.0);
  EXPECT_DOUBLE_EQ(display.taskStack()[0].progress, 0.5);
  display.popTask();  // it measured its progress: nothing more is added
  EXPECT_DOUBLE_EQ(display.topTask().progress, 0.5);

  display.pushTask(ProgressTask("blending", "", 0.1, 0));
  // Raises the parent from 0.5 to 0.7. Going back to 0.2 then takes off 0.2 x 0.5 and leaves 0.6.
  display.setProgress(0.4);
  display.setProgress(0.2);  // lower: the parents go down by the scaled difference
  EXPECT_DOUBLE_EQ(display.taskStack()[0].progress, 0.6);
  // From here the pop adds the parent's full step of 0.5 on top of what was already rolled up: 0.6
  // + 0.5 = 1.1. Progress is not capped at 1, as the increase to 1.6 confirms.
  display.topTask().measuresProgress = false;
  display.popTask();  // a task that does not measure adds the parent's step at the pop
  EXPECT_DOUBLE_EQ(display.topTask().progress, 1.1);
  display.increase();
  EXPECT_DOUBLE_EQ(display.topTask().progress, 1.6);
}

TEST(MultiProgressDisplay, OperationsOnAnEmptyStackDoNothing) {
  RecordingSink sink;
  MultiProgressDisplay display(0.0, &sink);
  // Every operation must tolerate an empty stack, and none may report to the sink. The subtask
  // display below follows the same rule, and its getters then return an empty message and zeros.
  display.popTask();
  display.setProgress(0.5);
  display.increase();
  display.setMessage("x");
  EXPECT_TRUE(display.taskStack().empty());
  EXPECT_TRUE(sink.percents.empty());

  RecordingDisplay shown;
  shown.setMessage("x");
  shown.setTaskProgress(1);
  shown.finishSubtask();
  EXPECT_EQ(shown.getMessage(), "");
  EXPECT_EQ(shown.getTaskProgress(), 0.0);
  EXPECT_EQ(shown.getTaskMaximum(), 0.0);
  EXPECT_TRUE(shown.noSubtask());
}

TEST(MultiProgressDisplayAdaptor, ShowsTheInnermostTaskAndPassesTheSteps) {
  RecordingDisplay shown;
  auto display = newAdaptor(&shown, nullptr);
  display->pushTask(ProgressTask("Stitching", "", 0.25, 0));
  display->pushTask(ProgressTask("Remapping", "image 3", 0.5, 0));
  display->pushTask(ProgressTask("", "saving pano.tif", 0.1, 0));
  ASSERT_EQ(shown.stack().size(), 3u);
  // Each shown subtask carries the step of the task that encloses it, not its own: 0.25 comes from
  // Stitching and 0.5 from Remapping.
  EXPECT_EQ(shown.stack()[1].subStepSize, 0.25);
  EXPECT_EQ(shown.stack()[2].subStepSize, 0.5);
  EXPECT_TRUE(shown.stack()[2].propagatesProgress);
  EXPECT_EQ(shown.getMessage(), "saving pano.tif");
  display->popTask();
  // Both texts are joined with brackets when the task has two. With the first one empty, as in the
  // task just popped, the second stands alone.
  EXPECT_EQ(shown.getMessage(), "Remapping (image 3)");
  display->setProgress(0.5);
  EXPECT_DOUBLE_EQ(shown.getTaskProgress(), 0.5);
  // The outer subtask gets 0.5 x 0.25 = 0.125 through the propagation in the subtask display.
  EXPECT_DOUBLE_EQ(shown.stack()[0].progress, 0.125);
  display->setProgress(0.2);  // the subtask display ignores the lower value
  EXPECT_DOUBLE_EQ(shown.getTaskProgress(), 0.5);
  display->popTask();
  EXPECT_EQ(shown.getMessage(), "Stitching");
  display->popTask();
  EXPECT_TRUE(shown.noSubtask());
}

TEST(NewAdaptor, WithoutADisplayGivesADummy) {
  RecordingSink sink;
  auto dummy = newAdaptor(nullptr, &sink);
  // The cast checks the actual type behind the returned base pointer. A missing display yields a
  // usable object, so callers can push tasks without testing for null.
  EXPECT_NE(dynamic_cast<DummyMultiProgressDisplay*>(dummy.get()), nullptr);
  dummy->pushTask(ProgressTask("Remapping", "", 0.5, 0));
  dummy->setProgress(1.0);
  EXPECT_TRUE(sink.percents.empty());  // the sink was dropped
  RecordingDisplay shown;
  // The temporary pointer lives until the end of the full expression, so the object still exists
  // while the cast examines it.
  EXPECT_NE(dynamic_cast<MultiProgressDisplayAdaptor*>(newAdaptor(&shown, nullptr).get()), nullptr);
}

TEST(ProgressDisplay, FinishingASubtaskWithoutMaximumAddsItsStep) {
  struct Case { double maximum; double parentAfter; };
  // Neither inner subtask reports progress. Without a maximum there was nothing to measure, so
  // finishing adds the whole step of 0.3. With a maximum of 1, finishing adds nothing.
  for (const Case& c : {Case{0.0, 0.3}, Case{1.0, 0.0}}) {
    RecordingDisplay shown;
    shown.startSubtask("outer", 1.0, 0, false);
    shown.startSubtask("inner", c.maximum, 0.3, true);
    shown.finishSubtask();
    EXPECT_DOUBLE_EQ(shown.getTaskProgress(), c.parentAfter) << c.maximum;
  }
}

TEST(ProgressDisplay, PropagationScalesByStepOverMaximum) {
  RecordingDisplay shown;
  shown.startSubtask("outer", 10.0, 0, false);
  shown.startSubtask("inner", 4.0, 2.0, true);
  shown.setTaskProgress(2.0);
  EXPECT_DOUBLE_EQ(shown.stack()[0].progress, 1.0);  // 2 x 2 / 4
  // The inner progress goes from 2 to 3, which adds 1 x 2 / 4 = 0.5 to the outer one.
  shown.increaseTaskProgress(1.0);
  EXPECT_DOUBLE_EQ(shown.stack()[0].progress, 1.5);
  shown.setTaskProgress(1.0);  // lower values are ignored
  EXPECT_DOUBLE_EQ(shown.getTaskProgress(), 3.0);
}

TEST(ProgressDisplay, AZeroMaximumStopsPropagationInsteadOfDividing) {
  RecordingDisplay shown;
  shown.startSubtask("outer", 1.0, 0, false);
  shown.startSubtask("spinner", 0.0, 0.5, true);
  shown.startSubtask("inner", 1.0, 0.5, true);
  // The inner subtask passes 1 x 0.5 / 1 = 0.5 to the spinner. Passing it further would divide by
  // the spinner's maximum of zero, so the outer subtask must stay at 0.
  shown.setTaskProgress(1.0);
  EXPECT_DOUBLE_EQ(shown.stack()[1].progress, 0.5);
  EXPECT_DOUBLE_EQ(shown.stack()[0].progress, 0.0);  // not infinity
}

TEST(ProgressDisplay, NextSubtaskStepAndCancel) {
  RecordingDisplay shown;
  // A negative step discards the whole call, including the flag: the next subtask still starts
  // with step 0 and without propagation.
  shown.setNextSubtaskStep(-1, true);  // ignored
  shown.startSubtask("a", 1.0);
  EXPECT_EQ(shown.stack()[0].subStepSize, 0.0);
  EXPECT_FALSE(shown.stack()[0].propagatesProgress);
  shown.setNextSubtaskStep(0.3, false);
  // The short form of startSubtask takes the step and the flag set beforehand. They are not used
  // up, so the third subtask gets them too.
  shown.startSubtask("b", 1.0);
  shown.startSubtask("c", 1.0);  // the values stay set
  EXPECT_EQ(shown.stack()[2].subStepSize, 0.3);
  EXPECT_FALSE(shown.stack()[2].propagatesProgress);
  EXPECT_FALSE(shown.isCancelled());
  shown.cancel();
  EXPECT_TRUE(shown.isCancelled());
}

std::string backspaces(std::size_t n) { return std::string(n, '\b'); }

TEST(StreamProgressDisplay, DrawsPercentageOfTheOutermostSubtask) {
  std::ostringstream out;
  StreamProgressDisplay shown(out);
  shown.startSubtask("Remapping", 2.0, 0, false);
  shown.setTaskProgress(1.0);
  // The line is redrawn in place: 72 backspaces return to its start, then the number is preceded
  // by one backspace for each digit it lacks to three. So 0 gets two and 50, from 1 of 2, gets
  // one.
  const std::string first = backspaces(72) + "Remapping: " + backspaces(2) + "0% ";
  const std::string second = backspaces(72) + "Remapping: " + backspaces(1) + "50% ";
  EXPECT_EQ(out.str(), "\n" + first + second);
}

TEST(StreamProgressDisplay, ShowsOnlyTheOutermostMessage) {
  std::ostringstream out;
  StreamProgressDisplay shown(out);
  shown.startSubtask("Stitching", 1.0, 0, false);
  // Discards the first drawing together with its newline. The redraw caused by the inner subtask
  // then shows the outer message again, and no second newline.
  out.str("");
  shown.startSubtask("Remapping", 1.0, 0.5, true);
  EXPECT_EQ(out.str(), backspaces(72) + "Stitching: " + backspaces(2) + "0% ");
}

TEST(StreamProgressDisplay, SpinsWithoutAMaximum) {
  std::ostringstream out;
  StreamProgressDisplay shown(out);
  shown.startSubtask("Loading", 0.0, 0, false);  // first draw
  // Together with the draw made at the start this gives five drawings, one more than the four
  // spinner characters, so the last must be the first character again.
  for (int i = 0; i < 4; ++i) shown.updateProgressDisplay();
  std::string expected = "\n";
  // The spinner line goes back 74 places instead of 72, and four blanks follow the character.
  for (const char* c : {"\\", "|", "/", "-", "\\"})
    expected += backspaces(74) + "Loading: " + c + "    ";
  EXPECT_EQ(out.str(), expected);
}

}  // namespace
