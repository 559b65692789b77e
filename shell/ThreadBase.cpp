/*
 * Runs queued tasks one at a time on a single thread. Posting pushes under m_queueLock and wakes
 * the loop, which looks at the stop, cancel and active flags between tasks, so a running task is
 * never interrupted. Setting a flag does not wake a worker asleep on an empty queue, so Stop and
 * Cancel also post a null entry.
 */
#include "shell/ThreadBase.h"

#include <exception>

#include <wx/log.h>

ThreadBase::ThreadBase() = default;

ThreadBase::~ThreadBase() {
  Shutdown();
  Task* task = nullptr;
  while (m_queue.TryPop(task)) delete task;
}

void ThreadBase::Shutdown() {
  std::lock_guard<std::mutex> lock(m_startLock);
  if (!m_thread.joinable()) return;
  Stop();
  m_thread.join();
}

void ThreadBase::PostTask(Task* task) {
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_queue.Push(task);
  m_queueCond.notify_all();
}

void ThreadBase::Resume() {
  std::lock_guard<std::mutex> lock(m_activationLock);
  m_bActive = true;
  m_bCancel = false;
  m_activationCond.notify_all();
}

void ThreadBase::Cancel() {
  m_bCancel = true;
  PostTask(nullptr);
}

void ThreadBase::ClearTasks() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  Task* task = nullptr;
  while (m_queue.TryPop(task)) delete task;
}

void ThreadBase::Start(bool active) {
  std::lock_guard<std::mutex> lock(m_startLock);
  if (m_thread.joinable()) return;
  m_bActive = active;
  m_bCancel = false;
  m_thread = std::thread([this] { ThreadLoop(); });
}

void ThreadBase::Stop() {
  {
    // Under the activation lock, so that a worker about to wait for activation sees it.
    std::lock_guard<std::mutex> lock(m_activationLock);
    m_bStop = true;
    m_activationCond.notify_all();
  }
  PostTask(nullptr);
}

void ThreadBase::WaitForActivation() {
  std::unique_lock<std::mutex> lock(m_activationLock);
  m_activationCond.wait(lock, [this] { return m_bActive.load() || m_bStop.load(); });
}

void ThreadBase::RunNextEntry() {
  Task* task = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_queueLock);
    // PostTask pushes under the same lock, so no entry can slip in between the failed pop and the
    // wait.
    while (!m_queue.TryPop(task)) {
      m_bActive = true;
      m_queueCond.wait(lock);
    }
  }
  if (!task) return;
  try {
    task->Run();
  } catch (const std::exception& e) {
    wxLogError("A background task failed: %s", e.what());
  } catch (...) {
    wxLogError("A background task failed with an unknown error.");
  }
  // Reached after a throw too, since the handlers above swallow it; an exception leaving the
  // thread would end the program.
  delete task;
}

void ThreadBase::ThreadLoop() {
  while (!m_bStop) {
    if (m_bCancel) {
      ClearTasks();
      {
        std::lock_guard<std::mutex> lock(m_activationLock);
        // Asked again under the lock Resume takes, so a Resume that came during ClearTasks is not
        // overwritten.
        if (m_bCancel) m_bActive = false;
      }
      WaitForActivation();
    } else if (!m_bActive) {
      WaitForActivation();
    }
    if (m_bStop) break;
    RunNextEntry();
  }
  ClearTasks();
}
