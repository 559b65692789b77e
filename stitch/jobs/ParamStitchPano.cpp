/*
 * Runs the preview job with placements from a saved parameter set. SetStitchParam applies the set
 * to the document before the run and keeps the outcome in m_paramApplied, which Optimize turns
 * into its result. Remapping and blending then work as in the base class.
 */
#include "stitch/jobs/ParamStitchPano.h"

#include "stitch/LmqData.h"
#include "stitch/jobs/StitchProgress.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/steps/OptimizeStep.h"
#include "zeriv_utils/virProgress.h"

#include <utility>

ParamStitchPano::ParamStitchPano(boost::shared_ptr<LmqData> project,
                                 std::unique_ptr<StitchDocument> document)
    : PreViewPano(std::move(project), std::move(document)),
      m_paramError(kParameterErrorMessage) {}

bool ParamStitchPano::SetStitchParam(const StitchParam& param) {
  m_paramApplied = false;
  m_paramError = kParameterErrorMessage;
  // Without a project the flag stays false and the default message stands.
  if (m_project) m_paramApplied = ApplyParameterSet(*m_project, *m_document, param, m_paramError);
  m_failureReason = m_paramApplied ? std::string() : m_paramError;
  return m_paramApplied;
}

int ParamStitchPano::MatchFeatures(virProgress*) { return stitch_result::kOk; }

int ParamStitchPano::Optimize(virProgress*) {
  if (m_paramApplied) {
    // The base Optimize is not called, so brightness and camera marks are handled here.
    AfterPlacing();
    return stitch_result::kOk;
  }
  m_failureReason = m_paramError;
  return stitch_result::kStepFailed;
}

int ParamStitchPano::ReProject(virProgress* progress) {
  if (progress) progress->Update(stitch_progress::kGrouped, -1);
  return RemapAt(m_document.get(), kPreviewWidth, progress, PreviewFile());
}
