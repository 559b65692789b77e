/*
 * Ties the zoom event to its canvas and scale, and clones it with a separate string buffer so that
 * it can be queued.
 */
#include "shell/events/wxImageZoomEvent.h"

wxDEFINE_EVENT(qvEVT_IMAGE_ZOOM, wxImageZoomEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxImageZoomEvent, wxCommandEvent);

wxImageZoomEvent::wxImageZoomEvent(wxObject* canvas, int id, double scale)
    : wxCommandEvent(qvEVT_IMAGE_ZOOM, id), m_scale(scale) {
  SetEventObject(canvas);
}

wxEvent* wxImageZoomEvent::Clone() const {
  wxImageZoomEvent* copy = new wxImageZoomEvent(*this);
  copy->SetString(GetString().Clone());
  return copy;
}
