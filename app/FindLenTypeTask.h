// The loading worker's last task of a batch that asks for lens detection: tells the frame
// (code 1001) once every image before it has been handed over.
#pragma once

#include "shell/Task.h"

class wxEvtHandler;

class FindLenTypeTask : public Task {
 public:
  explicit FindLenTypeTask(wxEvtHandler* sink) : m_sink(sink) {}
  void Run() override;

 private:
  wxEvtHandler* m_sink;
};
