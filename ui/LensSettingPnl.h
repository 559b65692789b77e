// The lens settings that hold for every source photo: the image type and the horizontal field
// of view. A chosen type goes up to the page as code 1001; an angle entered (Enter, or leaving
// the field after typing) goes to every image as typed, unless the photos' lens type cannot
// have it: then the field shows the angle before and a message names the typed one and the
// limit.
#pragma once

#include <wx/panel.h>

class wxChoice;
class wxTextCtrl;

class LensSettingPnl : public wxPanel {
 public:
  enum { ID_TYPE_CHOICE = 10015, ID_HFOV_FIELD = 10016 };

  LensSettingPnl() = default;
  LensSettingPnl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);

  void SetImageType(int type);
  void SetHFov(double degrees);
  // No type and no angle, as at the start: a new set shows nothing of the one before while
  // its lens is being found.
  void Clear();

  // What Enter does, when the field's text was typed since the program last set or applied
  // it: the field shows the detected angle rounded, and that display is no value of the user's.
  // False when the typed text was refused.
  bool ApplyTypedHFov();

  // Image type code of a choice item, and the item of a code.
  static int TypeOfItem(int item);
  static int ItemOfType(int type);

  wxChoice* GetTypeChoice() const { return m_typeChoice; }
  wxTextCtrl* GetHFovField() const { return m_hfovField; }

 private:
  void CreateControls();
  void OnTypeChosen(wxCommandEvent& event);
  void OnHFovEntered(wxCommandEvent& event);
  bool ApplyHFovText();

  wxChoice* m_typeChoice = nullptr;
  wxTextCtrl* m_hfovField = nullptr;

  wxDECLARE_DYNAMIC_CLASS(LensSettingPnl);
};
