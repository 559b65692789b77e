/*
 * Drives a worker thread through its task queue and checks which tasks ran, which were deleted
 * unrun, and in what order. Named tasks write a line when they start and another from their
 * destructor into a locked journal; the test thread blocks until an expected line appears, then
 * compares the whole list. A gate can hold a task inside its run, so that cancelling, resuming or
 * stopping happens while the worker is known to be busy. Journal and gate are declared before the
 * worker in each test, because tasks deleted as late as the worker's destruction still write to
 * them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/CLoadImageThread.h"
#include "shell/ThreadBase.h"
#include "tests/shell/app_shell_test_support.h"

namespace {

using namespace std::chrono_literals;

// What happened to the tasks of one test, in order: "run X", "delete X".
class Journal {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
    m_changed.notify_all();
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  // Searches all lines so far, so one added before the call counts at once. Returns false on
  // timeout, which makes a check that a line stays absent last the full timeout; those pass 50ms.
  bool WaitFor(const std::string& line, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
      for (const std::string& l : m_lines)
        if (l == line) return true;
      return false;
    });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
};

// A gate that a task can wait behind, so a test knows the task is running.
class Gate {
 public:
  // Nothing closes the gate again, so a Wait that comes after Open returns at once.
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_cond.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_open = false;
};

class NamedTask : public Task {
 public:
  NamedTask(Journal& journal, std::string name, Gate* gate = nullptr)
      : m_journal(journal), m_name(std::move(name)), m_gate(gate) {}
  ~NamedTask() override { m_journal.Add("delete " + m_name); }
  void Run() override {
    // Written before the wait at the gate: whoever sees this line knows the task has left the
    // queue and is running.
    m_journal.Add("run " + m_name);
    if (m_gate) m_gate->Wait();
  }

 private:
  Journal& m_journal;
  std::string m_name;
  Gate* m_gate;
};

class ThrowingTask : public Task {
 public:
  void Run() override { throw std::runtime_error("broken image"); }
};

using Lines = std::vector<std::string>;

TEST(ThreadBase, TasksRunInPostedOrderAndAreDeletedAfterTheirRun) {
  Journal journal;
  ThreadBase worker;
  worker.Start(true);
  worker.PostTask(nullptr);  // a null entry only wakes the worker
  for (const char* name : {"A", "B", "C"}) worker.PostTask(new NamedTask(journal, name));
  // The last line expected, so the list is complete when it is compared.
  ASSERT_TRUE(journal.WaitFor("delete C"));
  EXPECT_EQ(journal.Lines(), (Lines{"run A", "delete A", "run B", "delete B", "run C", "delete C"}));
}

TEST(ThreadBase, CancelDiscardsQueuedTasksAfterTheRunningOneWithoutWaitingForIt) {
  Journal journal;
  Gate gate;
  ThreadBase worker;
  worker.Start(true);
  worker.PostTask(new NamedTask(journal, "A", &gate));
  // Without this wait A could still be queued when Cancel comes, and be discarded with the others.
  ASSERT_TRUE(journal.WaitFor("run A"));
  worker.PostTask(new NamedTask(journal, "B"));
  worker.PostTask(new NamedTask(journal, "C"));

  // The GUI thread must not freeze while A is still running.
  auto cancelled = std::async(std::launch::async, [&] { worker.Cancel(); });
  // A is still behind the closed gate, so a Cancel that waited for it could not be ready in time.
  ASSERT_EQ(cancelled.wait_for(2s), std::future_status::ready);

  gate.Open();
  ASSERT_TRUE(journal.WaitFor("delete C"));
  EXPECT_EQ(journal.Lines(), (Lines{"run A", "delete A", "delete B", "delete C"}));

  // Inactive now: a new task waits for Resume.
  worker.PostTask(new NamedTask(journal, "D"));
  EXPECT_FALSE(journal.WaitFor("run D", 50ms));
  worker.Resume();
  EXPECT_TRUE(journal.WaitFor("delete D"));
}

TEST(ThreadBase, ResumeBeforeTheWorkerLooksUndoesTheCancel) {
  Journal journal;
  Gate gate;
  ThreadBase worker;
  worker.Start(true);
  worker.PostTask(new NamedTask(journal, "A", &gate));
  ASSERT_TRUE(journal.WaitFor("run A"));
  worker.PostTask(new NamedTask(journal, "B"));
  worker.Cancel();
  // A holds the worker during both calls, so B must still be queued and run once the gate opens.
  worker.Resume();
  worker.PostTask(new NamedTask(journal, "C"));
  gate.Open();
  ASSERT_TRUE(journal.WaitFor("delete C"));
  EXPECT_EQ(journal.Lines(), (Lines{"run A", "delete A", "run B", "delete B", "run C", "delete C"}));
}

TEST(ThreadBase, AHeldWorkerKeepsItsQueueUntilResume) {
  Journal journal;
  CLoadImageThread worker;
  worker.Start(false);
  for (const char* name : {"A", "B"}) worker.PostTask(new NamedTask(journal, name));
  EXPECT_FALSE(journal.WaitFor("run A", 50ms));
  worker.Resume();
  ASSERT_TRUE(journal.WaitFor("delete B"));
  EXPECT_EQ(journal.Lines(), (Lines{"run A", "delete A", "run B", "delete B"}));
}

TEST(ThreadBase, StopEndsTheLoopAndDeletesWhatIsStillQueued) {
  Journal journal;
  Gate gate;
  ThreadBase worker;
  worker.Start(true);
  worker.PostTask(new NamedTask(journal, "A", &gate));
  ASSERT_TRUE(journal.WaitFor("run A"));
  worker.PostTask(new NamedTask(journal, "B"));
  // Called on the thread that opens the gate next, so Stop has to return while A is still running.
  worker.Stop();
  gate.Open();
  ASSERT_TRUE(journal.WaitFor("delete B"));
  EXPECT_EQ(journal.Lines(), (Lines{"run A", "delete A", "delete B"}));
  worker.PostTask(new NamedTask(journal, "C"));
  EXPECT_FALSE(journal.WaitFor("run C", 50ms));
}

TEST(ThreadBase, DestroyingAHeldWorkerEndsItsThreadAndDeletesItsQueueUnrun) {
  Journal journal;
  {
    ThreadBase worker;
    worker.Start(false);
    worker.PostTask(new NamedTask(journal, "A"));
  }
  // No wait here: the worker's destructor must have deleted A by the time it returns.
  EXPECT_EQ(journal.Lines(), (Lines{"delete A"}));
  {
    ThreadBase neverStarted;
    neverStarted.PostTask(new NamedTask(journal, "B"));
    neverStarted.ClearTasks();
    neverStarted.ClearTasks();  // an empty queue: nothing to do
  }
  EXPECT_EQ(journal.Lines(), (Lines{"delete A", "delete B"}));
}

TEST(ThreadBase, ATaskThatThrowsIsLoggedAndTheWorkerGoesOn) {
  app_test::EnsureWx();
  Journal journal;
  ThreadBase worker;
  worker.Start(true);
  worker.PostTask(new ThrowingTask);
  worker.PostTask(new NamedTask(journal, "B"));
  // The throwing task leaves no line of its own; B, queued behind it, shows that the worker
  // survived.
  EXPECT_TRUE(journal.WaitFor("delete B"));
}

}  // namespace
