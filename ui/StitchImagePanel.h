// The "Source Images" page: the project's photos as thumbnails under their button row, the
// lens settings, the fisheye circle by numbers and the crop view. It routes their events among
// them, into the project data and up to the main frame.
#pragma once

#include <wx/panel.h>

class CircleAdjustPnl;
class CircleChangeEvent;
class CropViewPnl;
class LensSettingPnl;
class OriginalImage;
class ThumbnailOperatePnl;
class ThumbnailView;
class qvCommonEvent;
class wxThumbOperateEvent;

class StitchImagePanel : public wxPanel {
 public:
  enum {
    ID_THUMBNAILS = 2720,
    ID_CROP_VIEW = 2752,
    ID_CIRCLE_ADJUST = 2753,
    ID_LENS_SETTINGS = 2754,
    ID_MAIN_FRAME = 2755,
  };

  StitchImagePanel(wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxTAB_TRAVERSAL);

  void ClearImages();
  // False when the view already shows that file.
  bool AddThumbnail(OriginalImage* image);
  void ShowImage(const wxString& path);
  // Also called directly by the frame's lens detection (id 2755).
  void OnCircleChange(CircleChangeEvent& event);

  ThumbnailView* GetThumbnailView() const { return m_thumbnails; }
  LensSettingPnl* GetLensSettingPnl() const { return m_lensSetting; }
  CircleAdjustPnl* GetCircleAdjustPnl() const { return m_circleAdjust; }
  CropViewPnl* GetCropViewPnl() const { return m_cropView; }
  ThumbnailOperatePnl* GetThumbnailOperatePnl() const { return m_operate; }

 private:
  void CreateControls();
  void OnThumbnailSelected(wxCommandEvent& event);
  void OnThumbOperate(wxThumbOperateEvent& event);
  void OnCommonEvent(qvCommonEvent& event);
  void ApplyChosenType(int type);
  void StoreCircle(const CircleChangeEvent& event);

  ThumbnailOperatePnl* m_operate = nullptr;
  LensSettingPnl* m_lensSetting = nullptr;
  CircleAdjustPnl* m_circleAdjust = nullptr;
  CropViewPnl* m_cropView = nullptr;
  ThumbnailView* m_thumbnails = nullptr;
};
