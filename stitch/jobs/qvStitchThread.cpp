#include "stitch/jobs/qvStitchThread.h"

#include <wx/event.h>

#include "shell/events/qvCommonEvent.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/jobs/VelmoraJob.h"
#include "zeriv_utils/diagnostics.h"

qvStitchThread::qvStitchThread(VelmoraJob* job, virProgress* progress, wxEvtHandler* sink)
    : wxThread(wxTHREAD_DETACHED), m_progress(progress), m_job(job), m_sink(sink) {}

qvStitchThread::~qvStitchThread() = default;

wxThread::ExitCode qvStitchThread::Entry() {
  // Nothing may leave a thread body: the process would end. The job reports its own failures;
  // whatever escapes it still ends the progress dialog with a message.
  try {
    if (m_job) m_job->Run(m_progress, m_sink);
  } catch (...) {
    ZERIV_ERROR("the stitch thread stopped on an unexpected error");
    try {
      if (m_sink) {
        qvCommonEvent event(qvEVENT_STITCH_FAILED, -1);
        event.SetValue(stitch_result::kException);
        event.SetString("the stitch stopped on an unexpected error");
        wxQueueEvent(m_sink, event.Clone());
      }
    } catch (...) {
    }
  }
  return nullptr;
}
