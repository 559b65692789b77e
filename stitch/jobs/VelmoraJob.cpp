/*
 * Runs one stitch job and turns a bad result code or an exception into a logged reason and a
 * failure event for the sink. Success posts nothing from here.
 */
#include "stitch/jobs/VelmoraJob.h"

#include "shell/events/qvCommonEvent.h"
#include "stitch/jobs/Pano.h"
#include "stitch/jobs/StitchResult.h"
#include "zeriv_utils/diagnostics.h"

#include <wx/log.h>

#include <exception>
#include <new>
#include <string>

int VelmoraJob::Run(virProgress* progress, wxEvtHandler* sink) {
  // These values stand when there is no job, so that case is reported as a failure too.
  int rc = stitch_result::kStepFailed;
  std::string reason = "there is no stitch job";
  int step = stitch_step::kNone;
  if (m_job) {
    try {
      rc = m_job->Run(progress, sink);
      reason = m_job->GetFailureReason();
      step = m_job->GetFailedStep();
    } catch (const std::bad_alloc&) {
      // The job outlives its exception, so it can still name the step that threw.
      step = m_job->GetFailedStep();
      rc = stitch_result::kNoMemory;
      reason = "the stitch ran out of memory";
    } catch (const std::exception& e) {
      step = m_job->GetFailedStep();
      rc = stitch_result::kException;
      reason = std::string("the stitch stopped: ") + e.what();
    } catch (...) {
      step = m_job->GetFailedStep();
      rc = stitch_result::kException;
      reason = "the stitch stopped on an unknown error";
    }
  }
  if (rc == stitch_result::kOk) return 0;
  if (reason.empty()) reason = "the stitch failed";
  // A cancel is logged as a plain message, not an error, but its event is still sent.
  if (rc == stitch_result::kCancelled)
    wxLogMessage("The stitch job was cancelled.");
  else
    ZERIV_ERROR("stitch job ended with " << rc << ": " << reason);
  if (sink) {
    qvCommonEvent event(qvEVENT_STITCH_FAILED, -1);
    event.SetValue(rc);
    event.SetExtraLong(step);  // the step that failed
    event.SetString(wxString::FromUTF8(reason));
    wxQueueEvent(sink, event.Clone());
  }
  return 0;
}
