// A canvas changed its scale (1.0 is 100 %); the event object is the canvas.
#pragma once

#include <wx/event.h>

class wxImageZoomEvent : public wxCommandEvent {
 public:
  // Every argument has a default because the dynamic class macro needs a constructor that can be
  // called with none; the canvas is then null.
  explicit wxImageZoomEvent(wxObject* canvas = nullptr, int id = 0, double scale = 1.0);

  double GetScale() const { return m_scale; }
  void SetScale(double scale) { m_scale = scale; }

  wxEvent* Clone() const override;

 private:
  double m_scale;

  wxDECLARE_DYNAMIC_CLASS(wxImageZoomEvent);
};

wxDECLARE_EVENT(qvEVT_IMAGE_ZOOM, wxImageZoomEvent);

typedef void (wxEvtHandler::*wxImageZoomEventFunction)(wxImageZoomEvent&);
#define wxImageZoomEventHandler(func) wxEVENT_HANDLER_CAST(wxImageZoomEventFunction, func)
// An event table entry matches on the id as well as on the type.
#define EVT_IMAGE_ZOOM(id, func) \
  wx__DECLARE_EVT1(qvEVT_IMAGE_ZOOM, id, wxImageZoomEventHandler(func))
