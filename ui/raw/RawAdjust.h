// The dialog between the first preview and the conversion of all RAW files: one white balance
// for every file, a brightness per file, and a half-size preview of the current file that
// follows every change.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <memory>
#include <vector>

#include "ui/raw/WhiteBalancePreset.h"

class ImageViewer;
class RawConverter;
class RawFileSetting;
class wxListCtrl;
class wxListEvent;
class wxSlider;
class wxSpinCtrl;
class wxChoice;
class wxButton;
class wxStaticBitmap;
class wxScrollEvent;

class RawAdjust : public wxDialog {
 public:
  enum {
    ID_WHITE_BALANCE = 6099,
    ID_BIT_DEPTH = 6100,
    ID_BRIGHTNESS = 6101,
    ID_NUMBER = 6102,
    ID_ROTATE_LEFT = 6103,
    ID_ROTATE_RIGHT = 6104,
    ID_FILE_LIST = 6105,
    ID_APPLY_ALL = 6106,
    ID_VIEWER = 10001
  };

  RawAdjust();
  RawAdjust(wxWindow* parent, wxWindowID id, const wxString& title,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(800, 600),
            long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
  ~RawAdjust() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style);

  // The settings stay the import's; the dialog changes their brightness in place.
  void Init(const std::vector<RawFileSetting*>& settings, const wxImage& preview,
            const std::vector<WhiteBalancePreset>& whiteBalances, const wxString& program);
  void FillFileList(const wxArrayString& names);
  // Shows why the preview is missing instead of a picture.
  void ShowPreviewFailure(const wxString& reason);

  // The white-balance selection; for a preset (2 or more) also its multipliers, and true.
  bool GetSettings(int& selection, double multipliers[4]) const;

  int CurrentIndex() const { return current_; }
  ImageViewer* Viewer() const { return viewer_; }

 private:
  void CreateControls();
  void UpdatePreview();

  void OnListItemSelected(wxListEvent& event);
  void OnBrightnessSlider(wxScrollEvent& event);
  void OnChoice(wxCommandEvent& event);
  void OnApplyAll(wxCommandEvent& event);

  ImageViewer* viewer_ = nullptr;
  wxListCtrl* fileList_ = nullptr;
  wxSlider* brightness_ = nullptr;
  int current_ = 0;
  wxChoice* bitDepth_ = nullptr;
  wxChoice* whiteBalance_ = nullptr;
  std::array<double, 4> multipliers_{};
  std::vector<RawFileSetting*> settings_;
  wxString program_;
  std::unique_ptr<RawConverter> converter_;
  std::vector<WhiteBalancePreset> whiteBalances_;

  wxDECLARE_DYNAMIC_CLASS(RawAdjust);
  wxDECLARE_EVENT_TABLE();
};
