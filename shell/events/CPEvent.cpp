/*
 * Builds the events for canvas actions: each constructor with arguments starts from the empty
 * event, then sets the mode and just the fields it was given, leaving the others at zero. A
 * handler must therefore read the mode before it trusts a point, number or region.
 */
#include "shell/events/CPEvent.h"

wxDEFINE_EVENT(qvEVT_CP, CPEvent);
wxIMPLEMENT_DYNAMIC_CLASS(CPEvent, wxCommandEvent);

CPEvent::CPEvent() : wxCommandEvent(qvEVT_CP, 0), m_region(0, 0, 0, 0), m_point(0, 0) {}

CPEvent::CPEvent(wxObject* canvas, const wxRealPoint& point) : CPEvent() {
  SetEventObject(canvas);
  m_mode = CPEVENT_NEW_POINT;
  m_point = point;
}

CPEvent::CPEvent(wxObject* canvas, int pointNr) : CPEvent() {
  SetEventObject(canvas);
  m_mode = CPEVENT_POINT_SELECTED;
  m_pointNr = pointNr;
}

CPEvent::CPEvent(wxObject* canvas, int pointNr, const wxRealPoint& point) : CPEvent() {
  SetEventObject(canvas);
  m_mode = CPEVENT_POINT_MOVED;
  m_pointNr = pointNr;
  m_point = point;
}

CPEvent::CPEvent(wxObject* canvas, const wxRect& region) : CPEvent() {
  SetEventObject(canvas);
  m_mode = CPEVENT_REGION_SELECTED;
  m_region = region;
}

CPEvent::CPEvent(wxObject* canvas, CPEventMode mode, const wxRealPoint& point) : CPEvent() {
  SetEventObject(canvas);
  m_mode = mode;
  m_point = point;
}

wxEvent* CPEvent::Clone() const {
  CPEvent* copy = new CPEvent(*this);
  // A copied wxString may share its buffer; cloning detaches it, so a copy queued for another
  // thread stands alone.
  copy->SetString(GetString().Clone());
  return copy;
}
