// The crop view's canvas: a source photo with its fisheye circle, which a drag moves and the
// wheel resizes in circle mode; in image mode (mode 1) a drag pans and the wheel zooms.
#pragma once

#include "ui/Canvas2DBase.h"

class OriginalImage;

class Canvas2DCircleCrop : public Canvas2DBase {
 public:
  static constexpr int kImageMode = 1;
  static constexpr int kCircleMode = 0;

  Canvas2DCircleCrop(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

  void Clear() override;
  using Canvas2DBase::SetImage;
  // Shows the photo; a circular or drum fisheye (types 2 and 5) brings its circle along.
  void SetImage(OriginalImage* image);
  void SetCircle(double centerX, double centerY, double radius);
  void ShowCircle(bool show);
  bool IsCircleShown() const { return m_showCircle; }
  void SendCircleChange();

  void SetMode(int mode) { m_mode = mode; }
  int GetMode() const { return m_mode; }
  double GetCenterX() const { return m_centerX; }
  double GetCenterY() const { return m_centerY; }
  double GetRadius() const { return m_radius; }
  double GetRadiusStep() const { return m_radiusStep; }

 protected:
  void PaintOverlay(wxDC& dc) override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);

  double m_centerX = 0.0;
  double m_centerY = 0.0;
  double m_radius = 0.0;
  bool m_showCircle = false;
  double m_radiusStep = 0.0;
  int m_mode = kImageMode;
};
