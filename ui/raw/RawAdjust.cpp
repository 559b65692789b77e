/*
 * Lets the user tune RAW conversion settings and reconverts the current file after each accepted
 * change. Create builds the controls, and Init must follow with the settings, presets and
 * converter program. The event handlers store the new value first and then call UpdatePreview,
 * which runs the converter, loads the file it wrote and hands the picture, or the failure text, to
 * the viewer. The current row indexes the settings list, while the white balance is shared by all
 * files. GetSettings gives the caller the final white balance.
 */
#include "ui/raw/RawAdjust.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>

#include "ui/raw/ImageViewer.h"
#include "ui/raw/RawConverter.h"
#include "ui/raw/RawFileSetting.h"
#include "ui/raw/RawSymbols.h"

// The toolkit creates such objects through the default constructor, so they need a separate Create
// call.
wxIMPLEMENT_DYNAMIC_CLASS(RawAdjust, wxDialog);

// Dragging converts once, on release; the final "changed" event would convert a second time.
wxBEGIN_EVENT_TABLE(RawAdjust, wxDialog)
  EVT_LIST_ITEM_SELECTED(RawAdjust::ID_FILE_LIST, RawAdjust::OnListItemSelected)
  EVT_COMMAND_SCROLL_TOP(RawAdjust::ID_BRIGHTNESS, RawAdjust::OnBrightnessSlider)
  EVT_COMMAND_SCROLL_BOTTOM(RawAdjust::ID_BRIGHTNESS, RawAdjust::OnBrightnessSlider)
  EVT_COMMAND_SCROLL_LINEUP(RawAdjust::ID_BRIGHTNESS, RawAdjust::OnBrightnessSlider)
  EVT_COMMAND_SCROLL_LINEDOWN(RawAdjust::ID_BRIGHTNESS, RawAdjust::OnBrightnessSlider)
  EVT_COMMAND_SCROLL_PAGEUP(RawAdjust::ID_BRIGHTNESS, RawAdjust::OnBrightnessSlider)
  EVT_COMMAND_SCROLL_PAGEDOWN(RawAdjust::ID_BRIGHTNESS, RawAdjust::OnBrightnessSlider)
  EVT_COMMAND_SCROLL_THUMBRELEASE(RawAdjust::ID_BRIGHTNESS, RawAdjust::OnBrightnessSlider)
  EVT_CHOICE(RawAdjust::ID_WHITE_BALANCE, RawAdjust::OnChoice)
  EVT_CHOICE(RawAdjust::ID_BIT_DEPTH, RawAdjust::OnChoice)
  EVT_BUTTON(RawAdjust::ID_APPLY_ALL, RawAdjust::OnApplyAll)
wxEND_EVENT_TABLE()

RawAdjust::RawAdjust() = default;

RawAdjust::RawAdjust(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style) {
  Create(parent, id, title, pos, size, style);
}

// Defined here because the header only forward-declares RawConverter, and destroying the
// unique_ptr needs the complete type.
RawAdjust::~RawAdjust() = default;

// The controls must exist before columns and selections are set, and the sizer must have run
// before the leftover list width can be measured.
bool RawAdjust::Create(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& pos, const wxSize& size, long style) {
  if (!wxDialog::Create(parent, id, title, pos, size, style, "dialog")) return false;
  CreateControls();
  // Wide enough for the header text in this toolkit's font.
  fileList_->InsertColumn(0, _("Index"), wxLIST_FORMAT_LEFT, 48);
  fileList_->InsertColumn(1, _("FileName"), wxLIST_FORMAT_LEFT, 178);
  whiteBalance_->SetSelection(0);
  bitDepth_->SetSelection(0);
  GetSizer()->Fit(this);
  // The file names take what the column layout left over.
  fileList_->SetColumnWidth(1, std::max(178, fileList_->GetClientSize().x - 48 - 4));
  Centre();
  return true;
}

void RawAdjust::CreateControls() {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);
  top->Add(left, 0, wxEXPAND | wxALL, 5);
  top->Add(right, 1, wxEXPAND | wxALL, 5);

  // Each call adds a new horizontal strip to the left column, so the order of the calls below is
  // the order on screen.
  auto row = [&] {
    auto* r = new wxBoxSizer(wxHORIZONTAL);
    left->Add(r, 0, wxEXPAND | wxALL, 5);
    return r;
  };
  const int centred = wxALIGN_CENTER_VERTICAL | wxALL;

  wxBoxSizer* r = row();
  // Single selection matches current_, which can name only one file.
  fileList_ = new wxListCtrl(this, ID_FILE_LIST, wxDefaultPosition, wxSize(230, 300),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
  r->Add(fileList_, 1, wxEXPAND | wxALL, 5);

  r = row();
  r->Add(new wxStaticBitmap(this, wxID_STATIC, rawBrightnessSymbol(), wxDefaultPosition,
                            wxSize(24, 24)),
         0, centred, 5);
  // The slider counts in tenths, as wxSlider holds whole numbers: -50 to 50 stands for a
  // brightness of -5.0 to 5.0. Init, OnListItemSelected and OnBrightnessSlider convert with the
  // same factor of ten, so a change of range or step touches all of them.
  brightness_ = new wxSlider(this, ID_BRIGHTNESS, 0, -50, 50, wxDefaultPosition,
                             wxSize(150, -1), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  brightness_->SetTickFreq(10);
  brightness_->SetToolTip(_("Brightness"));
  r->Add(brightness_, 0, centred, 5);
  // The toolkit's own width: a spin button narrower than its two buttons does not draw.
  auto* number = new wxSpinCtrl(this, ID_NUMBER, "0", wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, 0, 100, 0);
  number->Disable();  // no conversion option behind it yet
  r->Add(number, 0, centred, 5);

  r = row();
  r->Add(new wxStaticText(this, wxID_STATIC, _("White Balance:")), 0, centred, 5);
  whiteBalance_ = new wxChoice(this, ID_WHITE_BALANCE);
  r->Add(whiteBalance_, 1, centred, 5);

  r = row();
  r->Add(new wxStaticText(this, wxID_STATIC, _("Rotate:")), 0, centred, 5);
  auto* rotateLeft = new wxStaticBitmap(this, ID_ROTATE_LEFT, rawRotateSymbol(false),
                                        wxDefaultPosition, wxSize(24, 24));
  auto* rotateRight = new wxStaticBitmap(this, ID_ROTATE_RIGHT, rawRotateSymbol(true),
                                         wxDefaultPosition, wxSize(24, 24));
  rotateLeft->Disable();
  rotateRight->Disable();
  r->Add(rotateLeft, 0, centred, 5);
  r->Add(rotateRight, 0, centred, 5);

  r = row();
  r->Add(new wxStaticText(this, wxID_STATIC, _("Bit Depth:")), 0, centred, 5);
  wxArrayString depths;
  depths.Add(_("16Bit"));
  depths.Add(_("8Bit"));
  bitDepth_ = new wxChoice(this, ID_BIT_DEPTH, wxDefaultPosition, wxDefaultSize, depths);
  bitDepth_->Disable();  // every file converts at 16 bits
  r->Add(bitDepth_, 1, centred, 5);

  viewer_ = new ImageViewer(this, ID_VIEWER, wxDefaultPosition, wxSize(545, 500),
                            wxSUNKEN_BORDER);
  right->Add(viewer_, 1, wxEXPAND | wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  right->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
  auto* applyAll = new wxButton(this, ID_APPLY_ALL, _("Apply this to ALL"));
  applyAll->Disable();  // the white balance applies to all files already
  buttons->Add(applyAll, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  buttons->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                wxLI_VERTICAL),
               0, wxEXPAND | wxALL, 5);
  auto* okCancel = new wxStdDialogButtonSizer;
  okCancel->AddButton(new wxButton(this, wxID_OK, _("&OK")));
  okCancel->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel")));
  // Realize puts the added buttons into the platform's usual order; without it they are not laid
  // out. wxDialog itself handles the two standard ids.
  okCancel->Realize();
  buttons->Add(okCancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  SetSizer(top);
}

// Keeps the pointers without taking ownership, so the settings must outlive their use by the
// dialog. The presets are copied. settings_ has to be filled before FillFileList, because
// selecting a row there can call OnListItemSelected, which checks the row against it.
void RawAdjust::Init(const std::vector<RawFileSetting*>& settings, const wxImage& preview,
                     const std::vector<WhiteBalancePreset>& whiteBalances,
                     const wxString& program) {
  settings_ = settings;
  whiteBalances_ = whiteBalances;
  program_ = program;
  converter_ = std::make_unique<RawConverter>(program);

  wxArrayString names;
  for (const RawFileSetting* s : settings_) names.Add(wxFileName(s->sourcePath).GetFullName());
  FillFileList(names);

  whiteBalance_->Clear();
  // Entries are appended in list order, so a selection index is also an index into whiteBalances_;
  // OnChoice relies on that.
  for (const WhiteBalancePreset& p : whiteBalances_)
    whiteBalance_->Append(wxString::FromUTF8(p.name));
  whiteBalance_->SetSelection(0);
  // Only the first file's value is shown, matching current_, which starts at 0.
  if (!settings_.empty())
    brightness_->SetValue(static_cast<int>(std::lround(settings_[0]->brightness * 10)));

  // An invalid preview leaves the viewer alone; ShowPreviewFailure can supply the reason.
  if (preview.IsOk()) {
    wxBusyCursor busy;
    viewer_->SetImage(preview);
  }
}

void RawAdjust::FillFileList(const wxArrayString& names) {
  fileList_->DeleteAllItems();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The list shows numbers from 1, while rows and settings_ count from 0: row 0 reads "1".
    long row = fileList_->InsertItem(static_cast<long>(i), wxString::Format("%zu", i + 1));
    fileList_->SetItem(row, 1, names[i]);
  }
  // Row 0 is the current file already, so its selection event converts nothing.
  if (!names.empty()) fileList_->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void RawAdjust::ShowPreviewFailure(const wxString& reason) {
  viewer_->ShowFailure(_("The preview failed:") + "\n" + reason);
}

// Below 2, which includes wxNOT_FOUND (-1), the result is false and the caller's multipliers stay
// untouched. From 2 on they are the ones OnChoice copied.
bool RawAdjust::GetSettings(int& selection, double multipliers[4]) const {
  selection = whiteBalance_->GetSelection();
  if (selection < 2) return false;
  std::copy(multipliers_.begin(), multipliers_.end(), multipliers);
  return true;
}

// Converts at half size into the setting's output path and shows the file read back from there. It
// runs on the calling thread, so the window waits under the busy cursor until the converter ends.
void RawAdjust::UpdatePreview() {
  if (current_ < 0 || current_ >= static_cast<int>(settings_.size()) || !converter_) return;
  const RawFileSetting& s = *settings_[current_];
  // With nothing selected GetSelection gives -1, which is treated as entry 0.
  const int selection = std::max(0, whiteBalance_->GetSelection());
  wxBusyCursor busy;
  // Entries 0 and 1 are modes of the converter itself and pass as the mode number; later ones pass
  // explicit multipliers.
  bool ok = selection < 2
                ? converter_->ConvertPreset(s, selection, true, s.brightness, s.bitDepth)
                : converter_->ConvertCustom(s, multipliers_.data(), true, s.brightness,
                                            s.bitDepth);
  wxImage image;
  if (ok) ok = image.LoadFile(s.outputPath, wxBITMAP_TYPE_TIFF);
  if (ok && viewer_->SetImage(image)) return;
  // The converter clears its last error at the start of a run, so an empty one here means that the
  // conversion worked and loading or showing the picture did not.
  ShowPreviewFailure(wxString::FromUTF8(converter_->LastError().empty()
                                            ? "the converted file cannot be loaded"
                                            : converter_->LastError()));
}

void RawAdjust::OnListItemSelected(wxListEvent& event) {
  const int row = static_cast<int>(event.GetIndex());
  // Reselecting the current row costs no conversion, and a row without a setting is ignored.
  if (row == current_ || row < 0 || row >= static_cast<int>(settings_.size())) return;
  current_ = row;
  // Rounded: a stored -1.7 is -16.999... times ten.
  brightness_->SetValue(static_cast<int>(std::lround(settings_[current_]->brightness * 10)));
  UpdatePreview();
}

void RawAdjust::OnBrightnessSlider(wxScrollEvent&) {
  if (current_ < 0 || current_ >= static_cast<int>(settings_.size())) return;
  // Written into the caller's setting at once, before the preview, which reads the brightness from
  // there: slider 17 stores 1.7.
  settings_[current_]->brightness = brightness_->GetValue() / 10.0;
  UpdatePreview();
}

void RawAdjust::OnChoice(wxCommandEvent& event) {
  // The bit depth choice shares this handler but must not start a conversion.
  if (event.GetId() != ID_WHITE_BALANCE) return;
  const int selection = whiteBalance_->GetSelection();
  // Copied before UpdatePreview, which reads multipliers_ for these entries. Entries 0 and 1 leave
  // the array as it is, since neither the preview nor GetSettings uses it for them.
  if (selection >= 2 && selection < static_cast<int>(whiteBalances_.size()))
    std::copy(std::begin(whiteBalances_[selection].multipliers),
              std::end(whiteBalances_[selection].multipliers), multipliers_.begin());
  UpdatePreview();
}

void RawAdjust::OnApplyAll(wxCommandEvent&) {}
