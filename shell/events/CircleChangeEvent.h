// A fisheye circle was changed, or the lens detection's result: centre and radius in source
// image pixels, or no circle at all (valid false) for image types without one.
#pragma once

#include <wx/event.h>

class CircleChangeEvent : public wxCommandEvent {
 public:
  explicit CircleChangeEvent(int id = 0);

  double GetCenterX() const { return m_centerX; }
  double GetCenterY() const { return m_centerY; }
  double GetRadius() const { return m_radius; }
  void SetCircle(double centerX, double centerY, double radius) {
    m_centerX = centerX;
    m_centerY = centerY;
    m_radius = radius;
  }
  bool IsValid() const { return m_valid; }
  void SetValid(bool valid) { m_valid = valid; }
  int GetImageType() const { return m_imageType; }
  void SetImageType(int type) { m_imageType = type; }

  wxEvent* Clone() const override;

 private:
  double m_centerX = 0.0;
  double m_centerY = 0.0;
  double m_radius = 0.0;
  bool m_valid = true;
  int m_imageType = 7;  // "no lens result": only the lens detection fills it

  wxDECLARE_DYNAMIC_CLASS(CircleChangeEvent);
};

wxDECLARE_EVENT(qvEVT_CIRCLE_CHANGE, CircleChangeEvent);

typedef void (wxEvtHandler::*CircleChangeEventFunction)(CircleChangeEvent&);
#define CircleChangeEventHandler(func) wxEVENT_HANDLER_CAST(CircleChangeEventFunction, func)
// Circle handlers take the event from every source and tell them apart by its id.
#define EVT_CIRCLE_CHANGE(func) \
  wx__DECLARE_EVT1(qvEVT_CIRCLE_CHANGE, wxID_ANY, CircleChangeEventHandler(func))
