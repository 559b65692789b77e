/*
 * Defines the stitch event, whose type the caller picks; Clone detaches both strings, the command
 * string and m_text, from the original's buffers.
 */
#include "shell/events/qvStitchEvent.h"

wxDEFINE_EVENT(qvEVT_STITCH, qvStitchEvent);
wxIMPLEMENT_DYNAMIC_CLASS(qvStitchEvent, wxCommandEvent);

qvStitchEvent::qvStitchEvent(wxEventType type, int id) : wxCommandEvent(type, id) {}

wxEvent* qvStitchEvent::Clone() const {
  qvStitchEvent* copy = new qvStitchEvent(*this);
  copy->SetString(GetString().Clone());
  copy->m_text = m_text.Clone();
  return copy;
}
