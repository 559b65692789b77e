// The loading worker's task: reads one photo and hands it to the frame (code 1004), or, with
// an empty path, tells the frame that the batch is done (code 1005).
#pragma once

#include <wx/string.h>

#include <atomic>

#include "shell/Task.h"

class ProgressThrdExt;

class LoadImageTask : public Task {
 public:
  LoadImageTask(double step, bool endFlag, const wxString& path, int eventCode,
                ProgressThrdExt* progress);
  ~LoadImageTask() override = default;

  void Run() override;

  // Tests slow each image down to cancel a batch half-way; 0 in the program.
  static std::atomic<int> s_delayMs;

 private:
  double m_step;
  bool m_endFlag;
  wxString m_path;
  int m_eventCode;
  ProgressThrdExt* m_progress;
};
