/*
 * Collects the settings for publishing a panorama as a tour and lets the user set view limits on a
 * live preview. The shared state is conf: InitDialog copies it into the controls and loads its
 * picture, so it must be filled before the dialog is shown. The buttons then change text fields or
 * the preview's limits, and Publish goes through ConfirmPublish, which closes the dialog only for
 * an acceptable target. GetSettings finally reads the controls and the preview's limits back into
 * conf, so it has to be called while the dialog still exists.
 */
#include "ui/CPublishDlg.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "photos/ReducedPicture.h"
#include "embedded/publish_browse_png.h"
#include "embedded/publish_browse_selected_png.h"
#include "embedded/publish_limit_png.h"
#include "embedded/publish_limit_selected_png.h"
#include "publish/CPublishThread.h"
#include "publish/PublishMessages.h"
#include "publish/TourFolders.h"
#include "shell/UiNotifier.h"
#include "ui/EmbeddedImage.h"
#include "ui/FlatBitmapButton.h"
#include "ui/ReplaceQuestion.h"
#include "ui/ShellHooks.h"
#include "ui/viewer/panoInteractiveCanvas.h"

namespace {

// Defaults of a limit the user has not set, in the order of ViewLimits' ranges.
constexpr double kPanLow = -180, kPanHigh = 180;
constexpr double kTiltLow = -90, kTiltHigh = 90;
constexpr double kFovLow = 30, kFovHigh = 150;

// Sharp enough for the preview's widest view; the files published are not touched.
constexpr int kPreviewPictureWidth = 2000;

// The comparison is exact, so only the marker itself is replaced; any other value passes through
// unchanged, even one outside the default range.
double OrDefault(double value, double fallback) {
  return value == kLimitUnset ? fallback : value;
}

// The parent window owns the button it is given, so the members that keep these pointers need no
// cleanup of their own.
FlatBitmapButton* MakeImageButton(wxWindow* parent, wxWindowID id, const wxBitmap& normal,
                                  const wxBitmap& selected, const wxString& name) {
  auto* button = new FlatBitmapButton(parent, id, normal, wxNullBitmap, wxDefaultPosition,
                                      wxDefaultSize, FLAT_BUTTON_FOCUSABLE, name);
  button->SetSelectedBitmap(selected);
  return button;
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CPublishDlg, wxDialog);

wxBEGIN_EVENT_TABLE(CPublishDlg, wxDialog)
  EVT_BUTTON(ID_SOUND_BROWSE, CPublishDlg::OnButton)
  EVT_BUTTON(ID_DIR_BROWSE, CPublishDlg::OnButton)
  EVT_BUTTON(ID_CENTER_LEFT, CPublishDlg::OnButton)
  EVT_BUTTON(ID_CENTER_RIGHT, CPublishDlg::OnButton)
  EVT_BUTTON(ID_CENTER_UP, CPublishDlg::OnButton)
  EVT_BUTTON(ID_CENTER_DOWN, CPublishDlg::OnButton)
  EVT_BUTTON(ID_LIMIT_PREVIEW, CPublishDlg::OnButton)
  EVT_BUTTON(ID_LIMIT_RESET, CPublishDlg::OnButton)
  EVT_BUTTON(wxID_OK, CPublishDlg::OnButton)
wxEND_EVENT_TABLE()

CPublishDlg::CPublishDlg() = default;

CPublishDlg::CPublishDlg(wxWindow* parent, wxWindowID id, const wxString& caption,
                         const wxPoint& pos, const wxSize& size, long style) {
  Create(parent, id, caption, pos, size, style);
}

// Deleting the canvas here, ahead of the base destructor, removes it from the dialog's list of
// children, so it is not destroyed a second time with the rest.
CPublishDlg::~CPublishDlg() {
  delete preview;
  preview = nullptr;
}

bool CPublishDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                         const wxPoint& pos, const wxSize& size, long style) {
  // GTK takes a simple border on a top-level window for no decorations at all, which would
  // take the caption and the close box with it; the window manager draws the border.
  if (style & wxCAPTION) style &= ~long(wxBORDER_MASK);
  // The window has to exist before CreateControls runs, because each control is created as its
  // child.
  wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
  CreateControls();
  // The dialog keeps its size unless that would clip the controls.
  const wxSize least = ClientToWindowSize(GetSizer()->GetMinSize());
  // Stops the user from dragging the dialog smaller than its controls need.
  SetMinSize(least);
  const wxSize now = GetSize();
  // Each axis grows on its own: a 500 by 300 dialog that needs 420 by 360 becomes 500 by 360.
  if (now.x < least.x || now.y < least.y) SetSize(wxSize(std::max(now.x, least.x),
                                                         std::max(now.y, least.y)));
  // SetSize may have been skipped above, so the sizers are run explicitly to place the new
  // controls.
  Layout();
  Centre(wxBOTH);
  return true;
}

// Builds the rows from top to bottom: publish type, sound, preview with its limit column, output
// and dialog buttons. Controls that are read or changed later are kept in members; labels, sizers
// and the plain buttons are left to the dialog.
void CPublishDlg::CreateControls() {
  const wxBitmap browse = VELMORA_EMBEDDED_BITMAP(publish_browse_png);
  const wxBitmap browseSelected = VELMORA_EMBEDDED_BITMAP(publish_browse_selected_png);
  const wxBitmap limit = VELMORA_EMBEDDED_BITMAP(publish_limit_png);
  const wxBitmap limitSelected = VELMORA_EMBEDDED_BITMAP(publish_limit_selected_png);

  auto* top = new wxBoxSizer(wxVERTICAL);
  SetSizer(top);

  auto* typeBox = new wxStaticBox(this, wxID_ANY, _("Publish Type"));
  auto* typeSizer = new wxStaticBoxSizer(typeBox, wxHORIZONTAL);
  top->Add(typeSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  flashCheck = new wxCheckBox(this, ID_FLASH, _("Flash"));
  // The check box states set in this method last only until InitDialog, which overwrites them from
  // conf.
  flashCheck->SetValue(true);
  typeSizer->Add(flashCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
  html5Check = new wxCheckBox(this, ID_HTML5, _("Html5(ipad/iphone)"));
  html5Check->SetValue(false);
  typeSizer->Add(html5Check, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);

  auto* soundBox = new wxStaticBox(this, wxID_ANY, _("Bg Sound"));
  auto* soundSizer = new wxStaticBoxSizer(soundBox, wxVERTICAL);
  top->Add(soundSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  auto* soundRow = new wxBoxSizer(wxHORIZONTAL);
  soundSizer->Add(soundRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  soundRow->Add(new wxStaticText(this, wxID_STATIC, _("Sound File:")), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, 5);
  soundText = new wxTextCtrl(this, ID_SOUND_TEXT, wxEmptyString);
  soundRow->Add(soundText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  soundBrowseButton = MakeImageButton(this, ID_SOUND_BROWSE, browse, browseSelected,
                                      "wxCustomButton");
  soundBrowseButton->SetToolTip(_("Open"));
  soundRow->Add(soundBrowseButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  auto* applyRow = new wxBoxSizer(wxHORIZONTAL);
  soundSizer->Add(applyRow, 0, wxLEFT | wxRIGHT, 5);
  soundToFlashCheck = new wxCheckBox(this, ID_SOUND_TO_FLASH, _("Apply to Flash"));
  soundToFlashCheck->SetValue(false);
  applyRow->Add(soundToFlashCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  auto* viewRow = new wxBoxSizer(wxHORIZONTAL);
  // This is the one row in the top sizer with a proportion above 0, so all extra height of a
  // larger dialog goes to the preview.
  top->Add(viewRow, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
  preview = new panoInteractiveCanvas(this, nullptr, wxID_ANY);
  preview->m_inertia = false;
  preview->m_timerInterval = 110;
  // The column beside it has proportion 0, so the preview also takes all the extra width; the 2
  // has nothing to be weighed against.
  viewRow->Add(preview, 2, wxEXPAND | wxLEFT | wxRIGHT, 3);

  auto* column = new wxBoxSizer(wxVERTICAL);
  viewRow->Add(column, 0, wxEXPAND, 0);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  column->Add(inner, 0, wxALL, 5);

  auto* limitRow = new wxBoxSizer(wxHORIZONTAL);
  inner->Add(limitRow, 0, wxEXPAND | wxALL, 5);
  // The grid fills row by row, so the order of the table below puts left and right in the first
  // row, up and down in the second.
  auto* limitGrid = new wxGridSizer(2, 2, 0, 0);
  limitRow->Add(limitGrid, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  // Each entry holds the address of a member pointer, so the loop can create a button and store it
  // in the right member in one pass.
  struct LimitButton {
    FlatBitmapButton** member;
    wxWindowID id;
    wxString name;
  } limits[] = {{&centerLeftButton, ID_CENTER_LEFT, _("Center Left")},
                {&centerRightButton, ID_CENTER_RIGHT, _("Center Right")},
                {&centerUpButton, ID_CENTER_UP, _("Center Up")},
                {&centerDownButton, ID_CENTER_DOWN, _("Center Down")}};
  for (const LimitButton& b : limits) {
    *b.member = MakeImageButton(this, b.id, limit, limitSelected, b.name);
    // The picture says little; its name says which limit the next click sets.
    (*b.member)->SetToolTip(b.name);
    limitGrid->Add(*b.member, 0, wxALIGN_CENTER | wxALL, 5);
  }
  auto* modeColumn = new wxBoxSizer(wxVERTICAL);
  limitRow->Add(modeColumn, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  modeColumn->Add(new wxButton(this, ID_LIMIT_PREVIEW, _("Preview")), 0,
                  wxEXPAND | wxALL, 5);
  modeColumn->Add(new wxButton(this, ID_LIMIT_RESET, _("Reset")), 0,
                  wxEXPAND | wxALL, 5);

  inner->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                              wxLI_HORIZONTAL),
             0, wxEXPAND | wxALL, 5);

  auto* sizeGrid = new wxFlexGridSizer(2, 3, 0, 0);
  inner->Add(sizeGrid, 0, wxEXPAND | wxALL, 5);
  // Wide enough for a five-digit size, narrow enough to leave the preview its room.
  const wxSize fieldSize(FromDIP(64), -1);
  sizeGrid->Add(new wxStaticText(this, wxID_STATIC, _("View Size:")), 0, wxALIGN_CENTER | wxALL,
                5);
  widthText = new wxTextCtrl(this, ID_WIDTH_TEXT, wxEmptyString, wxDefaultPosition, fieldSize);
  sizeGrid->Add(widthText, 0, wxALIGN_CENTER | wxALL, 5);
  sizeGrid->Add(new wxStaticText(this, wxID_STATIC, _("Width")), 0,
                wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 5);
  // An empty cell under the "View Size:" label keeps the height field in the same column as the
  // width field.
  sizeGrid->Add(5, 5, 0, wxALIGN_CENTER | wxALL, 5);
  heightText = new wxTextCtrl(this, ID_HEIGHT_TEXT, wxEmptyString, wxDefaultPosition, fieldSize);
  sizeGrid->Add(heightText, 0, wxALIGN_CENTER | wxALL, 5);
  sizeGrid->Add(new wxStaticText(this, wxID_STATIC, _("Height")), 0,
                wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 5);

  auto* outputBox = new wxStaticBox(this, wxID_ANY, _("Output"));
  auto* outputSizer = new wxStaticBoxSizer(outputBox, wxVERTICAL);
  top->Add(outputSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  outputSizer->Add(nameRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  nameRow->Add(new wxStaticText(this, wxID_STATIC, _("File Name:    ")), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, 5);
  nameText = new wxTextCtrl(this, ID_NAME_TEXT, wxEmptyString);
  nameRow->Add(nameText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  auto* dirRow = new wxBoxSizer(wxHORIZONTAL);
  outputSizer->Add(dirRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  dirRow->Add(new wxStaticText(this, wxID_STATIC, _("Output Path:")), 0,
              wxALIGN_CENTER_VERTICAL | wxALL, 5);
  dirText = new wxTextCtrl(this, ID_DIR_TEXT, wxEmptyString);
  dirRow->Add(dirText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  dirBrowseButton = MakeImageButton(this, ID_DIR_BROWSE, browse, browseSelected,
                                    "wxCustomButton");
  dirBrowseButton->SetToolTip(_("Select output directory:"));
  dirRow->Add(dirBrowseButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  auto* buttons = new wxStdDialogButtonSizer;
  // wxID_OK is handled by OnButton, while wxID_CANCEL has no entry in the event table and so falls
  // to wxDialog, which closes the dialog without any check.
  buttons->AddButton(new wxButton(this, wxID_OK, _("&Publish")));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel")));
  // Realize puts the buttons in the platform's usual order; it must follow the last AddButton, as
  // the buttons enter the layout only here.
  buttons->Realize();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 20);
}

// wxWidgets calls this as the dialog is being shown. The base version goes first, so the values
// from conf are the last ones written to the controls.
void CPublishDlg::InitDialog() {
  wxDialog::InitDialog();
  TransferSettingsToControls(conf);
  // Having no panorama file is not treated as an error: the preview stays empty and no message
  // appears, unlike a file that exists but cannot be read.
  if (conf.PanoFileName.empty() || !wxFileName::FileExists(conf.PanoFileName)) return;
  wxImage image;
  std::string why;
  {
    // The inner block ends the busy cursor as soon as decoding is over, before any message is
    // shown.
    wxBusyCursor busy;
    // A file that does not load leaves the preview empty; the dialog still works. The preview
    // is a few hundred pixels wide: a reduced decode opens the dialog at once at any size.
    image = ReadReducedPicture(conf.PanoFileName, kPreviewPictureWidth, &why);
  }
  if (!image.IsOk()) {
    // The user is told why the preview stays empty: a file cut short or too large to read.
    wxLogMessage("No preview: %s.", wxString::FromUTF8(why));
    UiNotifier::Show("The panorama cannot be shown: " + why + ".");
    return;
  }
  if (preview) preview->SetPanorama(image, 0);
}

// The text fields are filled with ChangeValue, which, unlike SetValue, sends no text event, so
// loading the settings does not look like typing. Sound2Html5 has no control here and stays in
// conf as it was.
void CPublishDlg::TransferSettingsToControls(const PublishConf& settings) {
  flashCheck->SetValue(settings.PublishFlash);
  soundToFlashCheck->SetValue(settings.Sound2Flash);
  html5Check->SetValue(settings.PublishHtml5);
  soundText->ChangeValue(settings.SoundFn);
  widthText->ChangeValue(wxString::Format("%d", settings.ViewWidth));
  heightText->ChangeValue(wxString::Format("%d", settings.ViewHeight));
  nameText->ChangeValue(settings.PublishName);
  dirText->ChangeValue(settings.PublishDir);
}

// One handler serves all the buttons in the event table. Cases that are dealt with do not call
// Skip, which matters for wxID_OK: wxDialog's own handler would close the dialog before the target
// was checked.
void CPublishDlg::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case ID_SOUND_BROWSE: {
      // Splitting the current text lets the file dialog open in the same folder with the same file
      // name filled in.
      const wxFileName current(soundText->GetValue());
      wxFileDialog dialog(this, _("Open"), current.GetPath(), current.GetFullName(),
                          "Sound Files (*.mp3)|*.mp3", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
      const ui::FileDialogAnswer answer = ui::ShowFileDialog(dialog);
      // A cancelled dialog or an empty answer leaves the field as it was.
      if (answer.id == wxID_OK && !answer.paths.empty()) soundText->SetValue(answer.paths[0]);
      break;
    }
    case ID_DIR_BROWSE: {
      wxDirDialog dialog(this, _("Select output directory:"), dirText->GetValue(),
                         wxDD_DEFAULT_STYLE);
      const ui::FileDialogAnswer answer = ui::ShowDirDialog(dialog);
      if (answer.id == wxID_OK && !answer.paths.empty()) dirText->SetValue(answer.paths[0]);
      break;
    }
    case ID_CENTER_LEFT:
    case ID_CENTER_RIGHT:
    case ID_CENTER_UP:
    case ID_CENTER_DOWN: {
      if (!preview) break;
      // Left and right choose the lower and upper pan bound, up and down the lower and upper tilt
      // bound. The button only selects which bound is being set; the value itself comes from the
      // preview, and GetSettings collects it from there.
      const int mode = event.GetId() == ID_CENTER_LEFT    ? kPanMinimum
                       : event.GetId() == ID_CENTER_RIGHT ? kPanMaximum
                       : event.GetId() == ID_CENTER_UP    ? kTiltMinimum
                                                          : kTiltMaximum;
      preview->ShowLimits(true);
      preview->SetLimitMode(mode);
      break;
    }
    case ID_LIMIT_PREVIEW:
      if (!preview) break;
      preview->ShowLimits(true);
      preview->SetPreviewMode(true);
      break;
    // Hides the limits as well as resetting them, whereas the other limit buttons turn their
    // display on.
    case ID_LIMIT_RESET:
      if (!preview) break;
      preview->ShowLimits(false);
      preview->ResetLimits();
      break;
    case wxID_OK:
      ConfirmPublish();
      break;
    default:
      event.Skip();
      break;
  }
}

// Both refusals leave the dialog open with the field to correct focused and its text selected, so
// the user can type over it. Only passing both checks reaches the code that closes it.
void CPublishDlg::ConfirmPublish() {
  // The name becomes a folder inside the output folder: one component, and a folder to put
  // it in, or the tour would land in the output folder itself or outside it.
  if (!IsAcceptableTarget(nameText->GetValue(), dirText->GetValue())) {
    const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
    wxMessageBox(PublishMessages::kInvalidPath, caption, wxOK, nullptr);
    // The target fails for one of two reasons, so if the name is valid the folder must be the
    // blank one. When both are wrong the name comes first.
    wxTextCtrl* field = CPublishThread::IsValidTourName(nameText->GetValue()) ? dirText : nameText;
    field->SetFocus();
    field->SelectAll();
    return;
  }
  // An earlier tour of the name is replaced only when the user says so; No stays here.
  const std::filesystem::path tour =
      CPublishThread::TourFolder(dirText->GetValue(), nameText->GetValue());
  // The order of the two tests matters: the question is asked only if the folder already holds a
  // tour, so a new name goes through without a prompt.
  if (tour_folders::HoldsTour(tour) && !ui::AskToReplace(this, wxString::FromUTF8(tour.string()))) {
    nameText->SetFocus();
    nameText->SelectAll();
    return;
  }
  // EndModal is allowed only while a modal loop is running. A modeless dialog is hidden instead,
  // with the return code set for its owner to read; it is not destroyed, so its controls can still
  // be read.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}

bool CPublishDlg::IsAcceptableTarget(const wxString& name, const wxString& dir) {
  wxString folder = dir;
  // Trims a copy, so a folder of nothing but spaces counts as empty while the text in the field
  // stays as typed.
  folder.Trim(true).Trim(false);
  return CPublishThread::IsValidTourName(name) && !folder.empty();
}

// Reads the leading digits and ignores what follows: "800px" gives 800. Text with no digits after
// the optional blanks, such as an empty field, "abc" or "-5", gives 0, so callers get no separate
// sign of bad input.
int CPublishDlg::ParseSize(const wxString& text) {
  long long value = 0;
  auto it = text.begin();
  while (it != text.end() && (*it == ' ' || *it == '\t')) ++it;
  for (; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
    value = value * 10 + (static_cast<int>((*it).GetValue()) - '0');
    // Checking after each digit keeps the sum far below the limit of long long however long the
    // text is: "99999999999" stops at its tenth digit and returns INT_MAX.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// Updates conf in place and returns it. Fields without a control, such as PanoFileName, keep the
// values they had when the dialog opened.
PublishConf CPublishDlg::GetSettings() {
  conf.PublishFlash = flashCheck->GetValue();
  conf.PublishHtml5 = html5Check->GetValue();
  conf.SoundFn = soundText->GetValue();
  // Sound is applied only if the file exists now. Otherwise both flags are cleared, even with the
  // box ticked, though the typed path stays in SoundFn.
  if (!conf.SoundFn.empty() && wxFileName::FileExists(conf.SoundFn)) {
    conf.Sound2Flash = soundToFlashCheck->GetValue();
  } else {
    conf.Sound2Flash = false;
    conf.Sound2Html5 = false;
  }
  conf.PublishName = nameText->GetValue();
  conf.PublishDir = dirText->GetValue();
  conf.ViewWidth = ParseSize(widthText->GetValue());
  conf.ViewHeight = ParseSize(heightText->GetValue());

  ViewLimits limits;
  if (preview) limits = preview->m_limits;
  // Each bound falls back separately: if only the lower pan bound was set, to -60, the range
  // becomes -60 to 180.
  conf.PanMin = OrDefault(limits.pan.minimum, kPanLow);
  conf.PanMax = OrDefault(limits.pan.maximum, kPanHigh);
  conf.TiltMin = OrDefault(limits.tilt.minimum, kTiltLow);
  conf.TiltMax = OrDefault(limits.tilt.maximum, kTiltHigh);
  conf.FovMin = OrDefault(limits.fov.minimum, kFovLow);
  conf.FovMax = OrDefault(limits.fov.maximum, kFovHigh);

  // The opening view is the middle of each range, so a single limit shifts it: tilt from -30 with
  // the upper bound unset starts at (-30 + 90) / 2 = 30. For pan across the seam, 150 to -150
  // gives (150 - 150 - 360) / 2 = -180, the middle of that 60 degree window, where a plain average
  // would give 0, on the opposite side.
  conf.TiltInit = (conf.TiltMin + conf.TiltMax) / 2;
  conf.FovInit = (conf.FovMin + conf.FovMax) / 2;
  // A lower pan bound above the upper one is a window across the +-180 seam.
  conf.PanInit = conf.PanMin <= conf.PanMax ? (conf.PanMin + conf.PanMax) / 2
                                            : (conf.PanMin + conf.PanMax - 360) / 2;
  return conf;
}
