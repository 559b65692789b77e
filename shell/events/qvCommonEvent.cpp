#include "shell/events/qvCommonEvent.h"

wxDEFINE_EVENT(qvEVT_COMMON, qvCommonEvent);
wxIMPLEMENT_DYNAMIC_CLASS(qvCommonEvent, wxCommandEvent);

qvCommonEvent::qvCommonEvent(int code, int id) : wxCommandEvent(qvEVT_COMMON, id), m_code(code) {}

wxEvent* qvCommonEvent::Clone() const {
  qvCommonEvent* copy = new qvCommonEvent(*this);
  // The copy crosses threads: it must not share string storage with the poster's instance.
  copy->SetString(GetString().Clone());
  return copy;
}
