#include "stitch/jobs/qvStitchThread.h"

#include "stitch/jobs/VelmoraJob.h"
#include "zeriv_utils/diagnostics.h"

qvStitchThread::qvStitchThread(VelmoraJob* job, virProgress* progress, wxEvtHandler* sink)
    : wxThread(wxTHREAD_DETACHED), m_progress(progress), m_job(job), m_sink(sink) {}

qvStitchThread::~qvStitchThread() = default;

wxThread::ExitCode qvStitchThread::Entry() {
  // Nothing may leave a thread body: the process would end.
  try {
    if (m_job) m_job->Run(m_progress, m_sink);
  } catch (...) {
    ZERIV_ERROR("the stitch thread stopped on an unexpected error");
  }
  return nullptr;
}
