// The detached thread a stitch job runs on; it deletes itself when the job is over. It owns
// neither the holder nor the job nor the progress object, which must outlive it.
#pragma once

#include <wx/thread.h>

class VelmoraJob;
class virProgress;
class wxEvtHandler;

class qvStitchThread : public wxThread {
 public:
  qvStitchThread(VelmoraJob* job, virProgress* progress, wxEvtHandler* sink);
  ~qvStitchThread() override;

 protected:
  ExitCode Entry() override;

 private:
  virProgress* m_progress;
  VelmoraJob* m_job;
  wxEvtHandler* m_sink;
};
