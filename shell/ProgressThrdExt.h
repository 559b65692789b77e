// The progress worker: a worker whose tasks carry percentages to one event sink (the main
// frame, or the preview page) as qvCommonEvent codes 1007 and 1009. Cancel tells the sink
// (1008) and refuses further percentages until the next Resume.
#pragma once

#include "shell/ThreadBase.h"

class wxEvtHandler;

class ProgressThrdExt : public ThreadBase {
 public:
  explicit ProgressThrdExt(wxEvtHandler* sink);
  ~ProgressThrdExt() override;

  // Callable from any thread; false (nothing posted) while the worker is cancelled.
  bool SetProgress(double percent);

  void Resume() override;
  void Cancel() override;

  wxEvtHandler* GetSink() const { return m_pSink; }

  // The loading tasks add their share to it, on the loading worker only; Resume resets it
  // before such tasks are posted, which orders the two through the queue.
  double m_dAccumulated = 0.0;

 private:
  wxEvtHandler* m_pSink;
};
