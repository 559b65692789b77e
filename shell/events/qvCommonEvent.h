// The general-purpose event of the program: a code saying what happened, a small integer, a
// percentage for the progress codes, and for some codes a payload handed to the receiver.
#pragma once

#include <wx/event.h>

// The codes carried by qvCommonEvent.
enum qvCommonEventCode {
  qvEVENT_DEFAULT = 1000,
  qvEVENT_LENS_TYPE = 1001,         // detect lens types now / an image type was chosen (value)
  qvEVENT_CUBE_MADE = 1002,         // value 1: payload a new wxImage; value 0: the path in the string
  qvEVENT_SPHERE_MADE = 1003,       // as 1002
  qvEVENT_IMAGE_LOADED = 1004,      // payload: the new image object
  qvEVENT_IMAGES_LOAD_OVER = 1005,  // value: 1 when lens detection was asked for
  qvEVENT_IMAGE_CHANGED = 1006,     // command string: the rotated image's file name
  qvEVENT_PROGRESS = 1007,          // real value: percentage
  qvEVENT_PROGRESS_CANCEL = 1008,
  qvEVENT_PROGRESS_OVER = 1009,     // real value: percentage
  qvEVENT_CONVERTED_FILE = 1010,    // command string: the file path
  qvEVENT_STITCH_FAILED = 1012,     // value: the job's failure code
  qvEVENT_OPEN_FOLDER = 1013,       // command string: the folder path
  qvEVENT_PANO_IMPORTED = 1014,     // payload: the ImportedPano read (the receiver takes it)
};

class qvCommonEvent : public wxCommandEvent {
 public:
  explicit qvCommonEvent(int code = qvEVENT_DEFAULT, int id = wxID_ANY);

  // Payloads change hands with the event: the receiver of codes 1002, 1003 and 1004 takes over
  // the object. Text payloads travel in the command string instead.
  void* GetPayload() const { return m_payload; }
  void SetPayload(void* payload) { m_payload = payload; }
  int GetValue() const { return m_value; }
  void SetValue(int value) { m_value = value; }
  int GetCode() const { return m_code; }
  void SetCode(int code) { m_code = code; }
  double GetRealValue() const { return m_realValue; }
  void SetRealValue(double value) { m_realValue = value; }

  wxEvent* Clone() const override;

 private:
  void* m_payload = nullptr;
  int m_value = 0;
  int m_code = qvEVENT_DEFAULT;
  double m_realValue = 0.0;

  wxDECLARE_DYNAMIC_CLASS(qvCommonEvent);
};

wxDECLARE_EVENT(qvEVT_COMMON, qvCommonEvent);

typedef void (wxEvtHandler::*qvCommonEventFunction)(qvCommonEvent&);
#define qvCommonEventHandler(func) wxEVENT_HANDLER_CAST(qvCommonEventFunction, func)
#define EVT_QV_COMMON(id, func) wx__DECLARE_EVT1(qvEVT_COMMON, id, qvCommonEventHandler(func))
