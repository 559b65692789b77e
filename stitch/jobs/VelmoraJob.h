// What the stitch thread runs: one job, whose failure (a code, or anything it throws) reaches
// the frame as qvCommonEvent 1012 with the code as value and the reason as text.
#pragma once

class Pano;
class virProgress;
class wxEvtHandler;

class VelmoraJob {
 public:
  explicit VelmoraJob(Pano* job) : m_job(job) {}  // not owned

  // Always 0; the outcome travels as events.
  int Run(virProgress* progress, wxEvtHandler* sink);

 private:
  Pano* m_job;
};
