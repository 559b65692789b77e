// The "Panoramic Image" page: the project's panorama flat in a zoomable canvas on the left and
// as a sphere or cube in the interactive viewer on the right, with zoom controls and the
// sphere/cube conversion.
#pragma once

#include <memory>

#include <wx/panel.h>

#include "shell/ProgressLog.h"
#include "shell/RunningJobs.h"

class Canvas2DPrePano;
class FlatBitmapButton;
class PanoImage;
class ProgressThrdExt;
class panoInteractiveCanvas;
class qvCommonEvent;
class wxBoxSizer;
class wxCommandEvent;
class wxImage;
class wxImageZoomEvent;
class wxProgressDialog;
class wxScrollEvent;
class wxSlider;

class PreviewPanoPnl : public wxPanel {
 public:
  enum {
    ID_LEFT_HALF = 10043,
    ID_ZOOM_IN = 10044,
    ID_ZOOM_OUT = 10045,
    ID_ZOOM_SLIDER = 10046,
    ID_BEST_FIT = 10047,
    ID_CONVERT = 10048,
    ID_CANVAS = 10049,
  };

  PreviewPanoPnl();
  PreviewPanoPnl(wxWindow* parent, wxWindowID id = wxID_ANY,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxTAB_TRAVERSAL);
  ~PreviewPanoPnl() override;

  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);

  // A new panorama, shown from the viewer's start view. The project keeps owning the image;
  // ClearPanorama forgets it.
  void SetPanoImage(PanoImage* image);
  void ShowImage(const wxImage& image, int kind);
  void ClearPanorama();
  void ShowLeftPanel(bool show);

  PanoImage* GetPanoImage() const { return m_pPanoImage; }
  bool IsLeftPanelShown() const { return m_bLeftShown; }
  // True while a conversion thread of this page still runs.
  bool IsConverting() const { return m_jobs.Any(); }
  wxProgressDialog* GetProgressDialog() const { return m_pProgressDlg; }
  ProgressThrdExt* GetProgressThread() const { return m_pProgressThread; }
  Canvas2DPrePano* GetCanvas2D() const { return m_pCanvas2D; }
  panoInteractiveCanvas* GetViewer() const { return m_pViewer; }
  wxSlider* GetZoomSlider() const { return m_pZoomSlider; }
  wxWindow* GetLeftHalf() const { return m_pLeftHalf; }
  wxWindow* GetRightHalf() const { return m_pRightHalf; }

  void OnToggleLeftPanel(wxCommandEvent& event);
  void OnZoomSlider(wxScrollEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnCanvasZoom(wxImageZoomEvent& event);
  void OnCommonEvent(qvCommonEvent& event);

 private:
  void StartProgressThread();
  void CreateControls();
  void StartConversion();
  void UpdateConversionProgress(qvCommonEvent& event);
  void CloseProgressDialog();
  void TakeConvertedImage(qvCommonEvent& event, int kind);
  void SetZoomPercent(int percent);

  panoInteractiveCanvas* m_pViewer = nullptr;
  wxBoxSizer* m_pLowerSizer = nullptr;
  bool m_bLeftShown = true;
  Canvas2DPrePano* m_pCanvas2D = nullptr;
  wxPanel* m_pLeftHalf = nullptr;
  wxPanel* m_pRightHalf = nullptr;
  wxSlider* m_pZoomSlider = nullptr;
  FlatBitmapButton* m_pZoomIn = nullptr;
  FlatBitmapButton* m_pZoomOut = nullptr;
  FlatBitmapButton* m_pBestFit = nullptr;
  FlatBitmapButton* m_pLeftButton = nullptr;
  FlatBitmapButton* m_pConvertButton = nullptr;
  PanoImage* m_pPanoImage = nullptr;
  wxProgressDialog* m_pProgressDlg = nullptr;
  ProgressLog m_progressLog;
  ProgressThrdExt* m_pProgressThread = nullptr;
  RunningJobs m_jobs;

  wxDECLARE_DYNAMIC_CLASS(PreviewPanoPnl);
};
