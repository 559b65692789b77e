// A worker: one thread that takes tasks off a first-in, first-out queue, runs and deletes them.
// It can be held (inactive), resumed, cancelled (the queued tasks are discarded) and stopped.
// A task runs without any lock of the worker held, so posting, Cancel and Stop never wait for a
// running task.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/TSafeQueue.h"
#include "shell/Task.h"

class ThreadBase {
 public:
  ThreadBase();
  ThreadBase(const ThreadBase&) = delete;
  ThreadBase& operator=(const ThreadBase&) = delete;
  // Stops the thread, waits for the running task, and deletes what is still queued.
  virtual ~ThreadBase();

  // Takes ownership of the task; a null task only makes the worker look at its flags again.
  virtual void PostTask(Task* task);
  virtual void Resume();
  // Discards the queued tasks once the running one (if any) has finished; the worker then stays
  // inactive until Resume. A Resume that comes before the worker has looked undoes the cancel.
  virtual void Cancel();
  // Deletes every queued task without running it.
  virtual void ClearTasks();
  // Starts the thread, active or held; only the first call starts one.
  virtual void Start(bool active);
  virtual void Stop();

  // Public so that an owner can hold a worker after its current task (clear both, post a
  // batch, then Resume).
  std::atomic<bool> m_bActive{false};
  std::atomic<bool> m_bCancel{false};
  std::atomic<bool> m_bStop{false};

 protected:
  virtual void ThreadLoop();
  // Stops and joins the thread. Destructors of derived workers call it first, so that the
  // thread never runs on a half-destroyed object.
  void Shutdown();

 private:
  void WaitForActivation();
  void RunNextEntry();

  TSafeQueue<Task*> m_queue;
  std::mutex m_queueLock;
  std::condition_variable m_queueCond;
  std::mutex m_activationLock;
  std::condition_variable m_activationCond;
  std::thread m_thread;
  std::mutex m_startLock;
};
