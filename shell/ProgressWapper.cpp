/*
 * Scales local percentages onto a range and hands new ones to the worker, whose refusal travels
 * back as false.
 */
#include "shell/ProgressWapper.h"

#include <atomic>

#include <wx/debug.h>

#include "shell/ProgressThrdExt.h"

namespace {
// No range within 0..100 yields -1 from a local 0..100, so the first report passes.
std::atomic<int> g_lastPercent{-1};
}

ProgressWapper::ProgressWapper(ProgressThrdExt* dest, int nMin, int nMax)
    : m_pEvtDest(dest), m_dMin(nMin), m_dMax(nMax), m_dStep((nMax - nMin) / 100.0) {
  wxASSERT_MSG(nMin >= 0 && nMin <= 100, "ProgressWapper: nMin >= 0 && nMin <= 100");
  wxASSERT_MSG(nMax >= 0 && nMax <= 100, "ProgressWapper: nMax >= 0 && nMax <= 100");
  wxASSERT_MSG(nMax >= nMin, "ProgressWapper: nMax >= nMin");
}

void ProgressWapper::SetSubRange(const ProgressWapper& parent, int nMin, int nMax) {
  m_pEvtDest = parent.m_pEvtDest;
  // A parent of 20..60 has step 0.4, so its part 50..100 becomes 40..60 with step 0.2.
  m_dMin = parent.m_dStep * nMin + parent.m_dMin;
  m_dMax = parent.m_dStep * nMax + parent.m_dMin;
  m_dStep = (m_dMax - m_dMin) / 100.0;
}

void ProgressWapper::ResetLastPercent() { g_lastPercent = -1; }

bool ProgressWapper::Update(double x) {
  wxASSERT_MSG(m_dMin <= m_dMax, "ProgressWapper: m_dMin <= m_dMax");
  wxASSERT_MSG(m_pEvtDest != NULL, "ProgressWapper: m_pEvtDest != NULL");
  if (!m_pEvtDest) return true;  // nobody to report to, nobody to cancel
  int p = static_cast<int>(m_dStep * x);
  p = static_cast<int>(p + m_dMin);
  // The exchange compares and stores in one step, so two threads reporting the same number post it
  // once.
  if (p == g_lastPercent.exchange(p)) return true;
  if (p > 100) p = 100;
  return m_pEvtDest->SetProgress(p);
}
