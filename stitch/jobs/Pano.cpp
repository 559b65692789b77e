/*
 * Runs a stitch as a fixed chain: input check, feature detection photo by photo, matching,
 * optimisation, reprojection and blending. Run resets the job's state, lets RunSteps go through
 * the chain and settles the result. The first step that does not return kOk ends the chain, and
 * m_failedStep then tells which it was. Cancelling is polled between photos and between stages,
 * and the progress object is also passed into each step.
 */
#include "stitch/jobs/Pano.h"

#include "stitch/LmqData.h"
#include "stitch/jobs/StitchResult.h"
#include "zeriv_utils/virProgress.h"

#include <utility>

Pano::Pano(boost::shared_ptr<LmqData> project) : m_project(std::move(project)) {}

Pano::~Pano() = default;

bool Pano::SetStitchParam(const StitchParam&) { return true; }

namespace {
// Progress may be null; such a run cannot be cancelled.
bool Cancelled(virProgress* progress) { return progress && progress->IsCancelled(); }
}  // namespace

int Pano::Run(virProgress* progress, wxEvtHandler* sink) {
  m_progress = progress;
  m_sink = sink;
  // Cleared so that a second run does not report the reason of the one before.
  m_failureReason.clear();
  m_failedStep = stitch_step::kNone;
  int rc = RunSteps(progress);
  // A step that stopped because of the cancel reports a failure of its own; the cancel is
  // the reason.
  if (rc != stitch_result::kOk && Cancelled(progress)) {
    rc = stitch_result::kCancelled;
    m_failureReason = "the stitch was cancelled";
  }
  if (rc != stitch_result::kOk) RemoveTemporaries();
  return rc;
}

int Pano::RunSteps(virProgress* progress) {
  if (!m_project) {
    m_failureReason = "there is no project to stitch";
    return stitch_result::kStepFailed;
  }
  if (const int rc = CheckInput(); rc != stitch_result::kOk) return rc;
  const auto n = static_cast<unsigned>(m_project->ImageCount());
  // Detection fills the first 20 points of progress: with 8 photos a step is 2.5, so the fourth
  // starts at 7.
  const float step = n ? static_cast<float>(20.0 / n) : 0.f;
  {
    // The destructor calls EndDetection on every way out, early returns and exceptions included,
    // and before matching begins.
    struct DetectionScope {
      Pano& job;
      explicit DetectionScope(Pano& j) : job(j) { job.BeginDetection(); }
      ~DetectionScope() { job.EndDetection(); }
    } scope(*this);
    unsigned d = 0;
    for (const auto& entry : m_project->Images()) {
      if (Cancelled(progress)) return stitch_result::kCancelled;
      m_failedStep = stitch_step::kDetection;
      const int rc = DetectFeatures(entry.second, progress, static_cast<int>(d * step));
      if (rc != stitch_result::kOk) return rc;
      ++d;
    }
  }
  const std::pair<int (Pano::*)(virProgress*), int> stages[] = {{&Pano::MatchFeatures, stitch_step::kMatching},
                                                                 {&Pano::Optimize, stitch_step::kOptimisation},
                                                                 {&Pano::ReProject, stitch_step::kReprojection},
                                                                 {&Pano::Blend, stitch_step::kBlending}};
  for (const auto& [stage, name] : stages) {
    if (Cancelled(progress)) return stitch_result::kCancelled;
    // Set before the stage runs, so that a failure inside it is already labelled.
    m_failedStep = name;
    const int rc = (this->*stage)(progress);
    if (rc != stitch_result::kOk) return rc;
  }
  m_failedStep = stitch_step::kNone;
  return stitch_result::kOk;
}
