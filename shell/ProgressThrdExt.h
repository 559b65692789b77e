// The progress worker: a worker whose tasks carry percentages to one event sink (the main
// frame, or the preview page) as qvCommonEvent codes 1007 and 1009. Cancel tells the sink
// (1008) and refuses further percentages until the next Resume.
#pragma once

#include <condition_variable>
#include <mutex>

#include "shell/ThreadBase.h"

class wxEvtHandler;

class ProgressThrdExt : public ThreadBase {
 public:
  explicit ProgressThrdExt(wxEvtHandler* sink);
  ~ProgressThrdExt() override;

  // Callable from any thread; false (nothing posted) while the worker is cancelled. A job's
  // thread waits here while the worker is held.
  bool SetProgress(double percent);

  void Resume() override;
  void Cancel() override;

  // While held, every job that reports here waits at its next report, and before it puts a
  // file in place, so that a question about cancelling it is answered before the job can
  // finish; Release or Cancel lets it go on. The GUI thread never waits.
  void Hold();
  void Release();
  // What a job asks before it puts a file in place: waits while held, then false when the
  // worker was cancelled.
  bool MayGoOn();

  wxEvtHandler* GetSink() const { return m_pSink; }

  // The loading tasks add their share to it, on the loading worker only; Resume resets it
  // before such tasks are posted, which orders the two through the queue.
  double m_dAccumulated = 0.0;

 private:
  wxEvtHandler* m_pSink;
  bool m_held = false;
  std::mutex m_holdLock;
  std::condition_variable m_released;
};
