// A canvas changed its view: the scaled image size, the view offset, and whether the holder
// needs scroll bars in either direction.
#pragma once

#include <wx/event.h>

// Each event starts with zero sizes and offsets and no bars needed, so a sender that skips a
// setter reports those values rather than the canvas's previous ones.
class ScrollBarEvent : public wxCommandEvent {
 public:
  explicit ScrollBarEvent(int id = 0);

  int GetScaledWidth() const { return m_scaledWidth; }
  int GetScaledHeight() const { return m_scaledHeight; }
  void SetScaledSize(int width, int height) {
    m_scaledWidth = width;
    m_scaledHeight = height;
  }
  int GetOffsetX() const { return m_offsetX; }
  int GetOffsetY() const { return m_offsetY; }
  void SetOffset(int x, int y) {
    m_offsetX = x;
    m_offsetY = y;
  }
  bool IsHorizontalNeeded() const { return m_horizontalNeeded; }
  bool IsVerticalNeeded() const { return m_verticalNeeded; }
  void SetNeeded(bool horizontal, bool vertical) {
    m_horizontalNeeded = horizontal;
    m_verticalNeeded = vertical;
  }

  // wxWidgets queues a clone of a posted event; without this override the clone would be a plain
  // wxCommandEvent and lose the fields below.
  wxEvent* Clone() const override;

 private:
  int m_scaledWidth = 0;
  int m_scaledHeight = 0;
  int m_offsetX = 0;
  int m_offsetY = 0;
  bool m_horizontalNeeded = false;
  bool m_verticalNeeded = false;

  // Creating the class by its run-time type needs a constructor callable without arguments, which
  // the default id provides.
  wxDECLARE_DYNAMIC_CLASS(ScrollBarEvent);
};

wxDECLARE_EVENT(qvEVT_SCROLLBAR, ScrollBarEvent);

typedef void (wxEvtHandler::*ScrollBarEventFunction)(ScrollBarEvent&);
#define ScrollBarEventHandler(func) wxEVENT_HANDLER_CAST(ScrollBarEventFunction, func)
// For static event tables: func runs just for events whose id matches, or for all with wxID_ANY.
#define EVT_SCROLLBAR_EVENT(id, func) \
  wx__DECLARE_EVT1(qvEVT_SCROLLBAR, id, ScrollBarEventHandler(func))
