// A window that shows one picture scaled and panned: the geometry shared by the crop view's
// canvas, the panorama preview's canvas and the control-point canvas (scale, margin, offset,
// fitting, clamping, window <-> image coordinates) and the notifications to its holder.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

#include <memory>

class wxDC;

class Canvas2DBase : public wxScrolledWindow {
 public:
  static constexpr int kMinWheelPercent = 3;
  static constexpr int kMaxWheelPercent = 400;

  Canvas2DBase(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

  virtual void Clear();
  virtual double GetScale() const { return m_scale; }
  virtual void SetScale(double scale, bool notify);

  // Shares the picture (it stays alive while shown even when the project drops it) and measures
  // the drawable area; neither scale nor offsets change and nothing repaints.
  void SetImage(std::shared_ptr<wxImage> image);
  const std::shared_ptr<wxImage>& GetImage() const { return m_image; }
  // The largest scale that shows the whole picture, centred. Without a picture size or a
  // drawable area the scale stays.
  void FitToWindow(bool notify);
  void ScrollTo(double offsetX, double offsetY, bool notify);

  wxRealPoint ImageToScreen(double x, double y) const;
  wxRealPoint ScreenToImage(int x, int y) const;
  wxRealPoint ScreenToImage(double x, double y) const;
  bool IsInsideImage(const wxPoint& windowPoint) const;

  // Draws at the device origin that the paint routine set (the picture's top-left corner).
  void DrawImage(wxDC& dc);

  // The scale one wheel notch leads to: 4 percentage points, kept within 3 % .. 400 %.
  static double NextWheelScale(double scale, bool up);

  int GetMargin() const { return m_margin; }
  wxSize GetDrawableSize() const { return wxSize(m_drawWidth, m_drawHeight); }
  wxSize GetImageSize() const { return wxSize(m_imageWidth, m_imageHeight); }
  wxRealPoint GetDrawOrigin() const { return wxRealPoint(m_originX, m_originY); }
  wxRealPoint GetViewOffset() const { return wxRealPoint(m_offsetX, m_offsetY); }
  // How many scaled bitmaps were built so far (one per picture, scale and visible part).
  int GetBitmapBuildCount() const { return m_bitmapBuilds; }

 protected:
  // Shared by the subclasses' mouse and size handlers.
  void BeginDrag(wxMouseEvent& event);
  void EndDrag(wxMouseEvent& event);
  void PanTo(const wxPoint& mouse);
  void WheelZoom(const wxMouseEvent& event);
  // A new client size: the drawable area is measured again; the scale stays.
  void Remeasure();
  // Paints the black background and the picture; subclasses add their overlay at the
  // picture's device origin through PaintOverlay.
  void PaintCanvas(wxDC& dc);
  virtual void PaintOverlay(wxDC&) {}
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  int m_lastMouseX = 0;
  int m_lastMouseY = 0;

 private:
  void MeasureDrawableArea();

  double m_scale = 1.0;
  std::shared_ptr<wxImage> m_image;
  int m_drawWidth = 0;
  int m_drawHeight = 0;
  int m_imageWidth = 0;
  int m_imageHeight = 0;
  int m_margin = 5;
  double m_originX = 0.0;
  double m_originY = 0.0;
  double m_offsetX = 0.0;
  double m_offsetY = 0.0;

  // The scaled bitmap of the visible part of the picture, rebuilt only when the picture, the
  // scale or the visible part changes, so that painting a large photo stays cheap.
  wxBitmap m_bitmap;
  double m_bitmapScale = 0.0;
  wxRect m_bitmapRect;
  int m_bitmapBuilds = 0;
};
