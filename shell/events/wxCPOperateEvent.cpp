/*
 * Gives the control-point event its type, its constructor and the copy that wxWidgets asks for
 * when an event is queued.
 */
#include "shell/events/wxCPOperateEvent.h"

wxDEFINE_EVENT(qvEVT_CP_OPERATE, wxCPOperateEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxCPOperateEvent, wxCommandEvent);

wxCPOperateEvent::wxCPOperateEvent(int id) : wxCommandEvent(qvEVT_CP_OPERATE, id) {}

wxEvent* wxCPOperateEvent::Clone() const {
  wxCPOperateEvent* copy = new wxCPOperateEvent(*this);
  copy->SetString(GetString().Clone());
  return copy;
}
