// A stitch job has finished its last step: a preview or parameter stitch (done kind 0) or a
// saved panorama (done kind 1, with the saved output's type: 1 spherical, 2 cubic). A text
// that is not empty tells the user what the panorama lacks (photos left out).
#pragma once

#include <wx/event.h>
#include <wx/string.h>

class qvStitchEvent;
wxDECLARE_EVENT(qvEVT_STITCH, qvStitchEvent);

class qvStitchEvent : public wxCommandEvent {
 public:
  explicit qvStitchEvent(wxEventType type = qvEVT_STITCH, int id = 0);

  int GetDoneKind() const { return m_doneKind; }
  void SetDoneKind(int kind) { m_doneKind = kind; }
  int GetPanoType() const { return m_panoType; }
  void SetPanoType(int type) { m_panoType = type; }
  const wxString& GetText() const { return m_text; }
  void SetText(const wxString& text) { m_text = text; }
  int GetInt1() const { return m_int1; }
  int GetInt2() const { return m_int2; }

  wxEvent* Clone() const override;

 private:
  int m_doneKind = 0;
  int m_panoType = 0;
  wxString m_text;
  int m_int1 = 1000;
  int m_int2 = 100;

  wxDECLARE_DYNAMIC_CLASS(qvStitchEvent);
};

typedef void (wxEvtHandler::*qvStitchEventFunction)(qvStitchEvent&);
#define qvStitchEventHandler(func) wxEVENT_HANDLER_CAST(qvStitchEventFunction, func)
#define EVT_QV_STITCH(id, func) wx__DECLARE_EVT1(qvEVT_STITCH, id, qvStitchEventHandler(func))
