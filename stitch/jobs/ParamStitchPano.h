// "Stitch With Used Parameters": the orientations come from a saved parameter set instead of
// matching and optimising; then a 2000-pixel-wide preview as "Create Panorama" makes it.
#pragma once

#include "stitch/jobs/PreViewPano.h"

class ParamStitchPano : public PreViewPano {
 public:
  explicit ParamStitchPano(boost::shared_ptr<LmqData> project,
                           std::unique_ptr<StitchDocument> document = createStitchDocument());

  // False, with "#0203005 the parameter has error." as the reason, when the set does not fit
  // the project; the job then refuses to run.
  bool SetStitchParam(const StitchParam& param) override;

  // The lens comes from the set, which SetStitchParam has checked.
  int CheckInput() override { return stitch_result::kOk; }
  int MatchFeatures(virProgress* progress) override;
  int Optimize(virProgress* progress) override;
  int ReProject(virProgress* progress) override;

 private:
  bool m_paramApplied = false;
  std::string m_paramError;
};
