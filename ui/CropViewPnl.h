// The selected source photo, zoomable, with the fisheye circle of circular and drum fisheye
// photos, which a drag moves and the wheel resizes in circle mode.
#pragma once

#include <wx/panel.h>

class Canvas2DCircleCrop;
class FlatBitmapButton;
class OriginalImage;
class wxScrollEvent;
class wxSlider;
class wxImageZoomEvent;
class CircleChangeEvent;
class qvCommonEvent;

// Can be built in two steps: the default constructor makes no window and leaves the control
// pointers null until Create runs. The other constructor calls Create itself but cannot report its
// failure.
class CropViewPnl : public wxPanel {
 public:
  enum {
    // Also tells OnCircleChange that a circle change came from the panel's own canvas.
    ID_CANVAS = 10039,
    ID_SLIDER = 10041,
    ID_MODE = 10082,
    ID_ZOOM_IN = 10083,
    ID_BEST_FIT = 10084,
    ID_ZOOM_OUT = 10085,
  };
  // Zoom limits in percent for both slider and buttons, equal to canvas factors of 0.03 to 4.0.
  static constexpr int kMinZoom = 3;
  static constexpr int kMaxZoom = 400;

  CropViewPnl() = default;
  CropViewPnl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);

  void ClearImage();
  void SetImage(OriginalImage* image, bool fit);
  void SetImageType(int type);
  void SetCircle(double centerX, double centerY, double radius, int type);

  Canvas2DCircleCrop* GetCanvas() const { return m_canvas; }
  wxSlider* GetSlider() const { return m_slider; }
  FlatBitmapButton* GetModeButton() const { return m_modeButton; }
  bool IsImageMode() const { return m_imageMode; }

 private:
  void CreateControls();
  void ShowModeLook();
  void OnButton(wxCommandEvent& event);
  void OnSlider(wxScrollEvent& event);
  void OnCanvasZoom(wxImageZoomEvent& event);
  void OnCircleChange(CircleChangeEvent& event);
  void OnCommonEvent(qvCommonEvent& event);
  void ZoomTo(int percent);

  // The controls belong to the window tree, which destroys them with the panel, so these pointers
  // are never deleted here.
  Canvas2DCircleCrop* m_canvas = nullptr;
  wxSlider* m_slider = nullptr;
  FlatBitmapButton* m_modeButton = nullptr;
  FlatBitmapButton* m_zoomInButton = nullptr;
  FlatBitmapButton* m_zoomOutButton = nullptr;
  FlatBitmapButton* m_bestFitButton = nullptr;
  // True in image mode, false in circle mode. Call ShowModeLook after changing it, or the button
  // and canvas keep the old mode.
  bool m_imageMode = true;

  wxDECLARE_DYNAMIC_CLASS(CropViewPnl);
};
