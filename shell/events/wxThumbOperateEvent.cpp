/*
 * Builds the thumbnail event from button id and operation; its clone gets a string buffer of its
 * own, which queued delivery needs.
 */
#include "shell/events/wxThumbOperateEvent.h"

wxDEFINE_EVENT(qvEVT_THUMB_OPERATE, wxThumbOperateEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxThumbOperateEvent, wxCommandEvent);

wxThumbOperateEvent::wxThumbOperateEvent(int id, int operation)
    : wxCommandEvent(qvEVT_THUMB_OPERATE, id), m_operation(operation) {}

wxEvent* wxThumbOperateEvent::Clone() const {
  wxThumbOperateEvent* copy = new wxThumbOperateEvent(*this);
  copy->SetString(GetString().Clone());
  return copy;
}
