// One percentage on its way to the sink: 1009 when it is within 0.01 of 100, 1007 otherwise.
#pragma once

#include "shell/Task.h"

class wxEvtHandler;

class ProgressTask : public Task {
 public:
  ProgressTask(wxEvtHandler* sink, double percent) : m_pSink(sink), m_dPercent(percent) {}
  void Run() override;

 private:
  wxEvtHandler* m_pSink;
  double m_dPercent;
};
