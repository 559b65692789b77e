// Maps a local 0..100 onto a part of the overall 0..100, for jobs made of sub-steps. Repeats of
// the last integer percentage sent by any mapper of the process are not posted again.
#pragma once

class ProgressThrdExt;

class ProgressWapper {
 public:
  ProgressWapper(ProgressThrdExt* dest, int nMin, int nMax);

  // This mapper becomes the part nMin..nMax of the parent's range.
  void SetSubRange(const ProgressWapper& parent, int nMin, int nMax);
  // False when the worker refused the percentage (the user cancelled).
  bool Update(double x);
  // A new job begins: its first percentage is sent even when it equals the last one sent,
  // so that a job ending at 100 after another one did still closes its dialog.
  static void ResetLastPercent();

  ProgressThrdExt* m_pEvtDest;
  double m_dMin;
  double m_dMax;
  double m_dStep;
};
