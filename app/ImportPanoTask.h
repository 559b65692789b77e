// The loading worker's task for an imported panorama: reads it only as finely as the viewer and
// the preview show it, with progress as its rows land and a cancel that stops the read, and
// hands the picture to the frame (code 1014, an ImportedPano payload).
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include <atomic>
#include <string>

#include "shell/Task.h"

class ProgressThrdExt;

struct ImportedPano {
  wxString path;
  wxImage picture;   // invalid when the read failed or was cancelled
  wxSize fullSize;   // the picture's size in the file
  std::string why;   // for the user; empty for a cancel
};

// The width the viewer and the preview page need of a panorama this large: 8192 across a
// sphere or a horizontal strip is finer than any screen shows it whole.
int ImportedPanoWidth(int fullWidth, int fullHeight);

class ImportPanoTask : public Task {
 public:
  ImportPanoTask(const wxString& path, ProgressThrdExt* progress);
  void Run() override;

  // Tests slow each percent of the read down to cancel it half-way; 0 in the program.
  static std::atomic<int> s_delayMsPerPercent;

 private:
  wxString m_path;
  ProgressThrdExt* m_progress;
};
