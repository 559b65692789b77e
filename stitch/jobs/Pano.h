// A stitch job: the project's photos through detection, matching, optimisation, reprojection
// and blending, always in that order; the concrete jobs choose what each step does.
#pragma once

#include "stitch/jobs/StitchResult.h"
#include "stitch/matching/DetectionParams.h"

#include <boost/shared_ptr.hpp>
#include <wx/string.h>

#include <set>
#include <string>
#include <vector>

class LmqData;
class OriginalImage;
class StitchDocument;
class virProgress;
class wxEvtHandler;
struct StitchParam;

class Pano {
 public:
  explicit Pano(boost::shared_ptr<LmqData> project);
  virtual ~Pano();
  Pano(const Pano&) = delete;
  Pano& operator=(const Pano&) = delete;

  // The job's stitch document; null for a job without one.
  virtual StitchDocument* GetPanorama() { return nullptr; }
  // Called on the GUI thread before the job runs; false refuses the set (see the reason).
  virtual bool SetStitchParam(const StitchParam& param);
  // 0 when the panorama was written, else the stitch_result code of the step that ended it
  // (kCancelled once the progress object says so; the job stops at its next step or report).
  virtual int Run(virProgress* progress, wxEvtHandler* sink);
  virtual bool IsSingleGroup() const = 0;
  virtual std::vector<std::set<unsigned>> GetImageGroups() const = 0;

  // Before the first step: kRefused, with the user's message as the reason, when the job's
  // input cannot be stitched.
  virtual int CheckInput() { return stitch_result::kOk; }
  virtual int DetectFeatures(OriginalImage* image, virProgress* progress, int percent) = 0;
  virtual int MatchFeatures(virProgress* progress) = 0;
  virtual int Optimize(virProgress* progress) = 0;
  virtual int ReProject(virProgress* progress) = 0;
  virtual int Blend(virProgress* progress) = 0;

  void SetOutputPath(const wxString& path) { m_outputPath = path; }
  const wxString& GetOutputPath() const { return m_outputPath; }
  const DetectionParams& GetDetectionParams() const { return m_detection; }
  // Why the job ended early, for the user; empty while nothing failed.
  const std::string& GetFailureReason() const { return m_failureReason; }
  // The stitch_step the job ended in (also one that threw); kNone when it made the panorama.
  int GetFailedStep() const { return m_failedStep; }

 protected:
  // Removes the files a run that ended early wrote for later steps.
  virtual void RemoveTemporaries() {}
  // Around the detection loop, however it ends: a job may prepare the photos' detection there.
  virtual void BeginDetection() {}
  virtual void EndDetection() {}

  virProgress* m_progress = nullptr;
  boost::shared_ptr<LmqData> m_project;
  wxString m_outputPath;
  wxEvtHandler* m_sink = nullptr;
  DetectionParams m_detection;
  std::string m_failureReason;
  // The step running; a step may name another (the optimiser given no points: matching found
  // none).
  int m_failedStep = 0;

 private:
  int RunSteps(virProgress* progress);
};
