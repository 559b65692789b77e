// A user action on a control-point canvas, raised by the canvas towards the editor that holds it.
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>

enum CPEventMode {
  CPEVENT_NONE = 0,
  CPEVENT_NEW_POINT = 1,
  CPEVENT_POINT_SELECTED = 2,
  CPEVENT_POINT_MOVED = 3,
  CPEVENT_REGION_SELECTED = 4,
  CPEVENT_RIGHT_CLICK = 5,
};

class CPEvent : public wxCommandEvent {
 public:
  CPEvent();
  CPEvent(wxObject* canvas, const wxRealPoint& point);                         // new point
  CPEvent(wxObject* canvas, int pointNr);                                      // point selected
  CPEvent(wxObject* canvas, int pointNr, const wxRealPoint& point);            // point moved
  CPEvent(wxObject* canvas, const wxRect& region);                             // region selected
  CPEvent(wxObject* canvas, CPEventMode mode, const wxRealPoint& point);       // e.g. right click

  int GetMode() const { return m_mode; }
  const wxRect& GetRegion() const { return m_region; }
  const wxRealPoint& GetPoint() const { return m_point; }
  int GetPointNr() const { return m_pointNr; }

  wxEvent* Clone() const override;

 private:
  int m_mode = CPEVENT_NONE;
  wxRect m_region;
  wxRealPoint m_point;
  int m_pointNr = 0;

  wxDECLARE_DYNAMIC_CLASS(CPEvent);
};

wxDECLARE_EVENT(qvEVT_CP, CPEvent);

typedef void (wxEvtHandler::*CPEventFunction)(CPEvent&);
#define CPEventHandler(func) wxEVENT_HANDLER_CAST(CPEventFunction, func)
#define EVT_CP_EVENT(id, func) wx__DECLARE_EVT1(qvEVT_CP, id, CPEventHandler(func))
