/*
 * Defines the view-change event and its Clone, whose copy shares no string buffer with the
 * original.
 */
#include "shell/events/ScrollBarEvent.h"

wxDEFINE_EVENT(qvEVT_SCROLLBAR, ScrollBarEvent);
wxIMPLEMENT_DYNAMIC_CLASS(ScrollBarEvent, wxCommandEvent);

ScrollBarEvent::ScrollBarEvent(int id) : wxCommandEvent(qvEVT_SCROLLBAR, id) {}

wxEvent* ScrollBarEvent::Clone() const {
  ScrollBarEvent* copy = new ScrollBarEvent(*this);
  copy->SetString(GetString().Clone());
  return copy;
}
