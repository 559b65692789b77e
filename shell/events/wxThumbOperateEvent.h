// A button of the thumbnail row was pressed; the id is the button's, the command string the
// current thumbnail's file name once the source-images page has filled it in.
#pragma once

#include <wx/event.h>

enum ThumbOperation {
  THUMB_OP_ADD = 0,
  THUMB_OP_REMOVE = 1,
  THUMB_OP_ROTATE_CCW = 3,
  THUMB_OP_ROTATE_CW = 4,
};

class wxThumbOperateEvent : public wxCommandEvent {
 public:
  explicit wxThumbOperateEvent(int id = 0, int operation = THUMB_OP_ADD);

  int GetOperation() const { return m_operation; }
  void SetOperation(int operation) { m_operation = operation; }

  wxEvent* Clone() const override;

 private:
  int m_operation;

  wxDECLARE_DYNAMIC_CLASS(wxThumbOperateEvent);
};

wxDECLARE_EVENT(qvEVT_THUMB_OPERATE, wxThumbOperateEvent);

typedef void (wxEvtHandler::*wxThumbOperateEventFunction)(wxThumbOperateEvent&);
#define wxThumbOperateEventHandler(func) wxEVENT_HANDLER_CAST(wxThumbOperateEventFunction, func)
#define EVT_THUMB_OPERATE(id, func) \
  wx__DECLARE_EVT1(qvEVT_THUMB_OPERATE, id, wxThumbOperateEventHandler(func))
