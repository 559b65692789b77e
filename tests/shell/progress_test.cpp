#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "shell/ProgressLog.h"
#include "shell/ProgressThrdExt.h"
#include "shell/ProgressThread.h"
#include "shell/ProgressWapper.h"
#include "shell/events/qvCommonEvent.h"
#include "tests/shell/app_shell_test_support.h"

namespace {

struct Received {
  int code;
  double percent;
};

// The frame's part: collects the progress events that reach the GUI thread.
class ProgressSink : public wxEvtHandler {
 public:
  ProgressSink() {
    Bind(qvEVT_COMMON, [this](qvCommonEvent& e) {
      received.push_back({e.GetCode(), e.GetRealValue()});
    });
  }
  std::vector<Received> received;
};

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::EnsureWx();
    worker.Start(true);
  }
  // Waits until n events have arrived; false when they do not come.
  bool Receive(std::size_t n) {
    return app_test::PumpUntil([&] { return sink.received.size() >= n; });
  }
  // Sends one marker through the worker and waits for it, so that everything posted before
  // has arrived too.
  void Drain() {
    std::size_t before = sink.received.size();
    ASSERT_TRUE(worker.SetProgress(-1.0));
    ASSERT_TRUE(Receive(before + 1));
    sink.received.pop_back();
  }
  ProgressSink sink;
  ProgressThrdExt worker{&sink};
};

TEST_F(ProgressTest, PercentagesNearOneHundredFinishOthersReportProgress) {
  struct Case {
    double percent;
    int code;
  } cases[] = {{0, qvEVENT_PROGRESS},      {50.5, qvEVENT_PROGRESS},
               {99.98, qvEVENT_PROGRESS},  {99.995, qvEVENT_PROGRESS_OVER},
               {100, qvEVENT_PROGRESS_OVER}, {100.005, qvEVENT_PROGRESS_OVER}};
  for (const Case& c : cases) ASSERT_TRUE(worker.SetProgress(c.percent));
  ASSERT_TRUE(Receive(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].percent);
    EXPECT_EQ(sink.received[i].code, cases[i].code);
    EXPECT_EQ(sink.received[i].percent, cases[i].percent);
  }
}

TEST_F(ProgressTest, CancelTellsTheSinkAndRefusesProgressUntilResume) {
  worker.m_dAccumulated = 40;
  ProgressThread running(&worker);
  EXPECT_TRUE(running.Update(5, -1));
  ASSERT_TRUE(Receive(1));
  worker.Cancel();
  ASSERT_TRUE(Receive(2));
  EXPECT_EQ(sink.received[1].code, qvEVENT_PROGRESS_CANCEL);
  EXPECT_FALSE(worker.SetProgress(10));
  // The run whose dialog was cancelled stops at its next report, and stays stopped.
  EXPECT_FALSE(running.Update(20, -1));
  EXPECT_TRUE(running.IsCancelled());

  worker.Resume();
  EXPECT_EQ(worker.m_dAccumulated, 0.0);
  EXPECT_FALSE(running.Update(25, -1));
  ProgressThread next(&worker);
  EXPECT_TRUE(next.Update(30, -1));
  EXPECT_FALSE(next.IsCancelled());
  ASSERT_TRUE(Receive(3));
  EXPECT_EQ(sink.received[2].code, qvEVENT_PROGRESS);
  EXPECT_EQ(sink.received[2].percent, 30.0);
  Drain();
  EXPECT_EQ(sink.received.size(), 3u);  // nothing of the refused percentages came through
}

TEST(ProgressThread, CancelStopsTheRunWithoutAWorker) {
  ProgressThread job(nullptr);
  job.Cancel();
  EXPECT_TRUE(job.IsCancelled());
  virProgress* asSeenByTheBlender = &job;
  EXPECT_FALSE(asSeenByTheBlender->Update(60, -1));
}

TEST(ProgressThread, WithoutAWorkerItGoesOnAndForwardsNothing) {
  ProgressThread job(nullptr);
  EXPECT_TRUE(job.Update(50, 1));
  EXPECT_FALSE(job.IsCancelled());
  virProgress* asSeenByTheBlender = &job;
  EXPECT_TRUE(asSeenByTheBlender->Update(60, -1));
}

// Makes the next real percentage differ from the one shared by all mappers.
void ForgetLastPercentage() {
  ProgressThrdExt silent(nullptr);
  ProgressWapper whole(&silent, 0, 100);
  ProgressWapper below = whole;
  below.SetSubRange(whole, -1, -1);
  below.Update(0);
}

TEST_F(ProgressTest, MappersPlaceTheLocalScaleInsideTheirRange) {
  ForgetLastPercentage();
  ProgressWapper mapper(&worker, 20, 70);
  for (double x : {0.0, 50.0, 100.0}) EXPECT_TRUE(mapper.Update(x));

  ProgressWapper parent(&worker, 0, 50);
  ProgressWapper sub = parent;
  sub.SetSubRange(parent, 10, 60);
  EXPECT_EQ(sub.m_dMin, 5.0);
  EXPECT_EQ(sub.m_dMax, 30.0);
  EXPECT_TRUE(sub.Update(100));

  ASSERT_TRUE(Receive(4));
  std::vector<double> sent;
  for (const Received& r : sink.received) sent.push_back(r.percent);
  EXPECT_EQ(sent, (std::vector<double>{20, 45, 70, 30}));
}

TEST_F(ProgressTest, MappersSkipRepeatsAndCapAtOneHundred) {
  ForgetLastPercentage();
  ProgressWapper mapper(&worker, 0, 100);
  EXPECT_TRUE(mapper.Update(33.2));
  EXPECT_TRUE(mapper.Update(33.9));  // the same integer: not posted again
  ProgressWapper beyond = mapper;
  beyond.SetSubRange(mapper, 50, 150);
  EXPECT_TRUE(beyond.Update(100));  // 150, sent as 100
  Drain();
  ASSERT_EQ(sink.received.size(), 2u);
  EXPECT_EQ(sink.received[0].percent, 33.0);
  EXPECT_EQ(sink.received[1].percent, 100.0);
  EXPECT_EQ(sink.received[1].code, qvEVENT_PROGRESS_OVER);
}

TEST_F(ProgressTest, ACancelledWorkerMakesTheMapperAnswerFalse) {
  ForgetLastPercentage();
  ProgressWapper mapper(&worker, 0, 100);
  worker.Cancel();
  EXPECT_FALSE(mapper.Update(10));
  EXPECT_TRUE(mapper.Update(10.5));  // a repeat answers true without looking
  worker.Resume();
  EXPECT_TRUE(mapper.Update(20));
}

// While the worker is held (the user is asked whether to cancel the job), a job's thread waits
// at its next report and at its question before it puts a file in place; the answer lets it
// go on, or tells it the job is cancelled. The GUI thread, which asks, never waits.
TEST_F(ProgressTest, AHeldWorkerKeepsTheJobWaitingUntilTheAnswer) {
  struct Case {
    const char* answer;
    bool cancel;
  } cases[] = {{"no: go on", false}, {"yes: cancel", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    worker.Resume();
    worker.Hold();
    EXPECT_TRUE(worker.SetProgress(1)) << "the asking thread goes on";
    ProgressThread stitch(&worker);
    std::atomic<int> reported{-1}, asked{-1};
    std::thread job([&] {
      reported = stitch.Update(10, -1);
      asked = worker.MayGoOn();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(reported, -1) << "the report went through while held";
    if (c.cancel) {
      stitch.Cancel();
      worker.Cancel();
    } else {
      worker.Release();
    }
    job.join();
    EXPECT_EQ(reported, c.cancel ? 0 : 1);
    EXPECT_EQ(asked, c.cancel ? 0 : 1);
    worker.Release();
  }
  worker.Resume();
  Drain();
}

}  // namespace

// A job's thousands of reports leave one log line per tenth of each step, each naming it.
TEST(ProgressLog, OneLinePerTenthOfAStep) {
  ProgressLog log;
  const ProgressStep remap{"remapping", 45, 70}, blend{"blending", 70, 100};
  std::vector<std::string> lines;
  for (int i = 0; i <= 2500; ++i) {
    const double percent = 45 + i * 0.01;
    const std::string line = log.Line(percent < 70 ? remap : blend, percent);
    if (!line.empty()) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 11u);  // each tenth of the remap, then the blend's start
  EXPECT_EQ(lines.front(), "Progress of remapping: 0% (45% of the job)");
  EXPECT_EQ(lines[5], "Progress of remapping: 50% (58% of the job)");
  EXPECT_EQ(lines.back(), "Progress of blending: 0% (70% of the job)");
  // The same report again says nothing; a new bar starts afresh.
  EXPECT_EQ(log.Line(blend, 70), "");
  log.Restart();
  EXPECT_EQ(log.Line(blend, 70), "Progress of blending: 0% (70% of the job)");
  EXPECT_EQ(log.Line(blend, std::nan("")), "");

  struct Case { const char* message; const char* step; } cases[] = {
      {"Saving Cubic progress ... ..........", "Saving Cubic progress"},
      {"Publishing", "Publishing"},
      {" ... ", "the job"},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeBarStep(c.message).name, c.step) << c.message;
}
