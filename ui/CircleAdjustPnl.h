// The fisheye circle by numbers: centre and radius fields, buttons that move the centre or
// change the radius by one pixel within the picture, and "Apply to All".
#pragma once

#include <wx/panel.h>

class wxCheckBox;
class wxTextCtrl;
class CircleChangeEvent;
class qvCommonEvent;

class CircleAdjustPnl : public wxPanel {
 public:
  enum {
    ID_CENTER_UP = 10124,
    ID_CENTER_Y = 10129,
    ID_RADIUS = 10130,
    ID_RADIUS_INCREASE = 10131,
    ID_RADIUS_DECREASE = 10132,
    ID_CENTER_RIGHT = 10133,
    ID_CENTER_DOWN = 10134,
    ID_CENTER_LEFT = 10135,
    ID_CENTER_X = 10136,
  };

  CircleAdjustPnl() = default;
  CircleAdjustPnl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL | wxBORDER_NONE);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL | wxBORDER_NONE);

  void ShowByImageType(int type);
  bool IsApplyToAll() const;
  void SendCircleChange();
  int GetImageType() const { return m_imageType; }

  wxTextCtrl* GetCenterXField() const { return m_centerX; }
  wxTextCtrl* GetCenterYField() const { return m_centerY; }
  wxTextCtrl* GetRadiusField() const { return m_radius; }
  wxCheckBox* GetApplyToAllBox() const { return m_applyToAll; }

 private:
  void CreateControls();
  void RefreshImageSize();
  static int Read(const wxTextCtrl* field);
  static void Write(wxTextCtrl* field, int value);
  void OnMoveCenter(wxCommandEvent& event);
  void OnRadiusButton(wxCommandEvent& event);
  void OnCenterEnter(wxCommandEvent& event);
  void OnRadiusEnter(wxCommandEvent& event);
  void OnCircleChange(CircleChangeEvent& event);
  void OnCommonEvent(qvCommonEvent& event);

  wxTextCtrl* m_centerY = nullptr;
  wxTextCtrl* m_centerX = nullptr;
  wxTextCtrl* m_radius = nullptr;
  wxCheckBox* m_applyToAll = nullptr;
  int m_imageWidth = 0;
  int m_imageHeight = 0;
  // Normal until a type is chosen or detected: its bounds keep any circle inside the picture.
  int m_imageType = 0;

  wxDECLARE_DYNAMIC_CLASS(CircleAdjustPnl);
};
