// The modal dialog in which the user prepares a virtual tour: the tour kinds, the background
// sound, the view limits (clicked in an interactive preview of the panorama), the Flash viewer
// size, the tour name and the output folder. It edits its own copy of the settings and hands
// the result back; it starts nothing itself.
#pragma once

#include <wx/dialog.h>

#include "settings/PublishConf.h"

class wxCheckBox;
class wxTextCtrl;
class FlatBitmapButton;
class panoInteractiveCanvas;

class CPublishDlg : public wxDialog {
  wxDECLARE_DYNAMIC_CLASS(CPublishDlg);
  wxDECLARE_EVENT_TABLE();

 public:
  enum {
    ID_PUBLISH_DIALOG = 10056,
    ID_FLASH = 10057,
    ID_HTML5 = 10058,
    ID_SOUND_TEXT = 10060,
    ID_SOUND_BROWSE = 10061,
    ID_SOUND_TO_FLASH = 10062,
    ID_NAME_TEXT = 10064,
    ID_DIR_TEXT = 10065,
    ID_DIR_BROWSE = 10066,
    ID_WIDTH_TEXT = 10077,
    ID_HEIGHT_TEXT = 10078,
    ID_CENTER_LEFT = 10124,
    ID_CENTER_DOWN = 10133,
    ID_CENTER_RIGHT = 10134,
    ID_CENTER_UP = 10135,
    ID_LIMIT_PREVIEW = 10141,
    ID_LIMIT_RESET = 10142,
  };

  CPublishDlg();
  CPublishDlg(wxWindow* parent, wxWindowID id, const wxString& caption,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(580, 600),
              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxBORDER_SIMPLE |
                           wxTAB_TRAVERSAL);
  ~CPublishDlg() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(580, 600),
              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxBORDER_SIMPLE |
                           wxTAB_TRAVERSAL);
  void CreateControls();

  // Fills the controls from conf and the preview from its panorama file.
  void InitDialog() override;
  void TransferSettingsToControls(const PublishConf& settings);
  void OnButton(wxCommandEvent& event);
  PublishConf GetSettings();

  // The dialog's text fields hold sizes as typed; their unsigned decimal prefix counts
  // ("800px" is 800, "abc" is 0), limited to the largest int.
  static int ParseSize(const wxString& text);
  // The tour name and folder that "&Publish" accepts: a name of one path component and a
  // folder that is not empty.
  static bool IsAcceptableTarget(const wxString& name, const wxString& dir);

  wxCheckBox* flashCheck = nullptr;
  wxCheckBox* soundToFlashCheck = nullptr;
  wxCheckBox* html5Check = nullptr;
  wxTextCtrl* soundText = nullptr;
  FlatBitmapButton* soundBrowseButton = nullptr;
  FlatBitmapButton* centerUpButton = nullptr;
  FlatBitmapButton* centerLeftButton = nullptr;
  FlatBitmapButton* centerRightButton = nullptr;
  FlatBitmapButton* centerDownButton = nullptr;
  panoInteractiveCanvas* preview = nullptr;
  wxTextCtrl* widthText = nullptr;
  wxTextCtrl* heightText = nullptr;
  wxTextCtrl* nameText = nullptr;
  wxTextCtrl* dirText = nullptr;
  FlatBitmapButton* dirBrowseButton = nullptr;
  PublishConf conf;

 private:
  void ConfirmPublish();
};
