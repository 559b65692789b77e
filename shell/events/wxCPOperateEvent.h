// A control point handed to the main frame, which adds it to the project unless the flag is
// set. Nothing posts it yet; the frame handles it.
#pragma once

#include <wx/event.h>

#include "panodata/ControlPoint.h"

class wxCPOperateEvent : public wxCommandEvent {
 public:
  explicit wxCPOperateEvent(int id = 0);

  const ZerivBase::ControlPoint& GetControlPoint() const { return m_point; }
  void SetControlPoint(const ZerivBase::ControlPoint& point) { m_point = point; }
  int GetFlag() const { return m_flag; }
  void SetFlag(int flag) { m_flag = flag; }

  wxEvent* Clone() const override;

 private:
  ZerivBase::ControlPoint m_point;  // zero, mode 0, made by the matcher
  int m_flag = 0;

  wxDECLARE_DYNAMIC_CLASS(wxCPOperateEvent);
};

wxDECLARE_EVENT(qvEVT_CP_OPERATE, wxCPOperateEvent);

typedef void (wxEvtHandler::*wxCPOperateEventFunction)(wxCPOperateEvent&);
#define wxCPOperateEventHandler(func) wxEVENT_HANDLER_CAST(wxCPOperateEventFunction, func)
#define EVT_CP_OPERATE(id, func) \
  wx__DECLARE_EVT1(qvEVT_CP_OPERATE, id, wxCPOperateEventHandler(func))
