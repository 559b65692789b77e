/*
 * Runs the dialog that asks for the type, size, format, name and folder of a saved panorama. The
 * constructor copies the settings, builds the controls and fills them; later OfferSizes adds the
 * full size of the current panorama. Height is the value that leads: writing it with SetValue
 * raises a text event, and OnHeightText derives the width and the matching size of the other type.
 * ChangeValue raises no event and is used for derived values. Save goes through ConfirmHeight, and
 * SaveSettings then hands out the choices and stores them in m_conf. An imported picture switches
 * nearly all size handling off through m_imported.
 */
#include "ui/CExportPanoDlg.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "photos/PanoImage.h"
#include "publish/CubeFaceSize.h"
#include "stitch/LmqData.h"
#include "ui/DigitValidator.h"

namespace {

// The code is not the position in the table: PNG is at position 1 and has code 2. A selection in
// the format list therefore has to go through kFormats to become a code.
struct Format {
  const char* name;
  const char* extension;
  int code;
};
// The list control is filled in this order, so positions here and selections there must stay the
// same. The first entry also serves as the fallback for an unknown code.
const Format kFormats[] = {
    {"JPEG Image Format (*.jpeg;*.jpg)", ".jpg", 0},
    {"Portable Network Graphics (*.png)", ".png", 2},
    {"Tiff Image Format (*.tiff;*.tif)", ".tif", 3},
    {"Windows Bitmap (*.bmp)", ".bmp", 4},
};

// The value of the leading digits (0 when there are none), kept within int.
long long LeadingNumber(const wxString& text) {
  long long value = 0;
  for (wxUniChar c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value never exceeds INT_MAX before the next multiplication and
    // cannot overflow long long.
    if (value > INT_MAX) return INT_MAX;
  }
  return value;
}

// True when the whole text is a decimal number.
bool WholeNumber(const wxString& text, long long& value) {
  // On false, value is left as it was. A number too large for int still counts as whole and
  // arrives as INT_MAX.
  if (text.empty()) return false;
  for (wxUniChar c : text)
    if (c < '0' || c > '9') return false;
  value = LeadingNumber(text);
  return true;
}

}  // namespace

// Takes the extension in any case, with or without its dot, and returns -1 when it is unknown.
// Empty text becomes "." and is unknown too.
int CExportPanoDlg::FormatCodeOfExtension(const wxString& extension) {
  wxString ext = extension.Lower();
  if (!ext.StartsWith(".")) ext = "." + ext;
  // The table holds one extension for each format, so the longer spellings are matched here.
  if (ext == ".jpeg") return 0;
  if (ext == ".tiff") return 3;
  for (const Format& f : kFormats)
    if (ext == f.extension) return f.code;
  return -1;
}

wxString CExportPanoDlg::ExtensionOfFormatCode(int code) {
  for (const Format& f : kFormats)
    if (f.code == code) return f.extension;
  return kFormats[0].extension;
}

CExportPanoDlg::CExportPanoDlg(wxWindow* parent, const SavePanoConf& settings, wxWindowID id,
                               const wxString& caption, const wxPoint& pos, const wxSize& size,
                               long style)
    : wxDialog(parent, id, caption, pos, size, style, "dialog") {
  // The settings have to be in m_conf before TransferSettingsToControls reads them, and the
  // controls have to exist before it fills them.
  m_conf = settings;
  CreateControls();
  TransferSettingsToControls();
}

// Replaces the stored settings only; the controls keep what they show.
void CExportPanoDlg::SetSaveConf(const SavePanoConf& settings) { m_conf = settings; }

void CExportPanoDlg::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  SetSizer(top);

  auto* sizeBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_STATIC, _("Static")),
                                       wxHORIZONTAL);
  top->Add(sizeBox, 0, wxEXPAND | wxALL, 5);
  auto label = [this](wxSizer* sizer, const wxString& text) {
    sizer->Add(new wxStaticText(this, wxID_STATIC, text), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  };
  label(sizeBox, _("PanoType:"));
  m_typeChoice = new wxChoice(this, ID_TYPE);
  sizeBox->Add(m_typeChoice, 1, wxEXPAND | wxALL, 5);
  label(sizeBox, _("Width:"));
  m_widthField = new wxTextCtrl(this, ID_WIDTH);
  // The width always follows from the height and the type, so the user cannot edit it.
  m_widthField->Enable(false);
  sizeBox->Add(m_widthField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  label(sizeBox, _("Height:"));
  m_heightField = new wxTextCtrl(this, ID_HEIGHT);
  sizeBox->Add(m_heightField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  // The offered full size, shown once the frame hands it over.
  auto* offerRow = new wxBoxSizer(wxHORIZONTAL);
  top->Add(offerRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  m_fullSizeButton = new wxButton(this, ID_FULL_SIZE, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxBU_EXACTFIT);
  m_fullSizeButton->Hide();
  offerRow->Add(m_fullSizeButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_contentLabel = new wxStaticText(this, wxID_STATIC, wxEmptyString);
  m_contentLabel->Hide();
  offerRow->Add(m_contentLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_cropBox = new wxCheckBox(this, ID_CROP, _("Crop to the photos"));
  m_cropBox->SetToolTip(_("Save only the box the photos fill; 360 viewers still place it on the "
                          "whole sphere."));
  top->Add(m_cropBox, 0, wxLEFT | wxRIGHT, 15);

  auto* fileBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_STATIC, _("Static")),
                                       wxVERTICAL);
  top->Add(fileBox, 0, wxEXPAND | wxALL, 5);
  m_formatGrid = new wxFlexGridSizer(2, 4, 0, 0);
  m_formatGrid->AddGrowableCol(3);
  fileBox->Add(m_formatGrid, 0, wxEXPAND | wxALL, 5);
  label(m_formatGrid, _("File Format:"));
  wxArrayString names;
  for (const Format& f : kFormats) names.Add(_(f.name));
  m_formatChoice = new wxChoice(this, ID_FORMAT, wxDefaultPosition, wxDefaultSize, names);
  m_formatGrid->Add(m_formatChoice, 0, wxALIGN_CENTER | wxALL, 5);
  // wxHyperlinkCtrl does not accept an empty label together with an empty URL, hence the
  // placeholder text, which SetQualityLabel replaces.
  m_qualityLabel = new wxHyperlinkCtrl(this, ID_QUALITY, _("Label"), wxEmptyString,
                                       wxDefaultPosition, wxDefaultSize,
                                       wxHL_DEFAULT_STYLE | wxBORDER_NONE);
  m_qualityLabel->SetNormalColour(*wxBLUE);
  m_qualityLabel->SetHoverColour(*wxBLUE);
  m_formatGrid->Add(m_qualityLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // Fills the fourth cell of the first grid row, so that the file name starts the second.
  m_formatGrid->AddStretchSpacer();
  label(m_formatGrid, _("File Name:"));
  m_fileNameField = new wxTextCtrl(this, wxID_ANY);
  m_formatGrid->Add(m_fileNameField, 1, wxEXPAND | wxALL, 5);

  auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
  fileBox->Add(folderRow, 0, wxEXPAND | wxALL, 5);
  label(folderRow, _("Destination Path:"));
  m_folderPicker = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString,
                                       _("Select Destination Directory"), wxDefaultPosition,
                                       wxSize(320, -1), wxDIRP_USE_TEXTCTRL);
  folderRow->Add(m_folderPicker, 1, wxEXPAND | wxALL, 5);

  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(this, wxID_OK, _("&Save")));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel")));
  buttons->Realize();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);

  DigitValidator::Connect(m_heightField, this);
  Bind(wxEVT_CHOICE, &CExportPanoDlg::OnFileFormatChoice, this, ID_FORMAT);
  Bind(wxEVT_CHOICE, &CExportPanoDlg::OnPanoTypeChoice, this, ID_TYPE);
  // The two ids form a range for one handler; OnSizeEnter then ignores events that do not come
  // from the height field.
  Bind(wxEVT_TEXT_ENTER, &CExportPanoDlg::OnSizeEnter, this, ID_WIDTH, ID_HEIGHT);
  Bind(wxEVT_TEXT, &CExportPanoDlg::OnHeightText, this, ID_HEIGHT);
  Bind(wxEVT_BUTTON, &CExportPanoDlg::OnSave, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CExportPanoDlg::OnFullSize, this, ID_FULL_SIZE);
  GetSizer()->SetSizeHints(this);
}

void CExportPanoDlg::SetQualityLabel() {
  m_qualityLabel->SetLabel(wxString::Format("%s%d%%", _("Quality:"), m_jpegQuality));
}

void CExportPanoDlg::TransferSettingsToControls() {
  m_jpegQuality = m_conf.JPGCompression;
  m_bitDepth = m_conf.Bit;
  m_configuredPath = m_conf.PanoFn;
  m_widthField->SetValue(wxString::Format("%d", m_conf.SaveWidth));
  m_heightField->SetValue(wxString::Format("%d", m_conf.SaveHeight));
  const wxFileName configured(m_configuredPath);
  m_fileNameField->SetValue(configured.GetFullName());
  m_folderPicker->SetPath(configured.GetPath());

  const int code = FormatCodeOfExtension(configured.GetExt());
  // With an unknown extension or none, the format selection and m_formatCode stay as they were.
  if (code >= 0 && !configured.GetExt().empty()) {
    for (int i = 0; i < 4; ++i)
      if (kFormats[i].code == code) m_formatChoice->SetSelection(i);
    m_formatCode = code;
    m_qualityLabel->Hide();
  }

  // Both entries go in at position 0, so the second pushes the first down: spherical ends up as 0
  // and cubic as 1, the values m_typeIndex uses.
  m_typeChoice->Insert(_("Cubic Panorama"), 0);
  m_typeChoice->Insert(_("Spherical Panorama"), 0);
  m_typeIndex = m_conf.Type == 1 ? 1 : 0;
  m_typeChoice->SetSelection(m_typeIndex);

  PanoImage* pano = g_lmqData ? g_lmqData->currentPanorama : nullptr;
  // From here on an imported picture fixes type and size. The flag is set before the size fields
  // are written, and the handlers check it to leave that size alone.
  m_imported = pano && pano->isReady();
  if (m_imported) {
    m_typeIndex = pano->getKind() == PanoImage::KindCubeStrip ? 1 : 0;
    m_typeChoice->SetSelection(m_typeIndex);
    m_widthField->ChangeValue(wxString::Format("%d", pano->getWidth()));
    m_heightField->ChangeValue(wxString::Format("%d", pano->getHeight()));
    m_widthField->Enable(false);
    m_heightField->Enable(false);
    // The type of an imported picture is its shape.
    m_typeChoice->Enable(false);
  }
  m_cropBox->SetValue(m_conf.CropToPhotos);
  SetQualityLabel();
  ShowCropChoice();
  Layout();
  GetSizer()->Fit(this);
}

// Raises a whole number below kMinHeight to that minimum. Other text gives its leading digits
// without the minimum: "12x" gives 12 and an empty field 0.
int CExportPanoDlg::GetHeightValue() const {
  const wxString text = m_heightField->GetValue();
  long long value = 0;
  if (WholeNumber(text, value) && value < kMinHeight) return kMinHeight;
  return static_cast<int>(LeadingNumber(text));
}

void CExportPanoDlg::OnHeightText(wxCommandEvent&) {
  if (m_imported) return;  // the picture's own size stays
  long long v = LeadingNumber(m_heightField->GetValue());
  const int selection = m_typeChoice->GetSelection();
  // Nothing is selected while the type list is still empty, as when the stored height is first
  // shown, and without a type no width can be derived.
  if (selection == wxNOT_FOUND) return;
  const int max = MaxHeight(selection);
  // The limit affects the width shown here. The height stays as typed until ConfirmHeight lowers
  // it, so the text does not change under the user's cursor.
  if (v > max || v < 0) v = max;
  const int h = GetHeightValue();
  // The other type's size follows only a new height: deriving it again from a size that was
  // itself derived (a type switch shows the remembered one) loses a pixel each way.
  if (selection == 0) {
    m_widthField->ChangeValue(wxString::Format("%lld", 2 * v));
    // When a type switch writes m_sphereHeight into the field, h equals it and the remembered face
    // is kept. Only a different height derives a new face.
    if (h != m_sphereHeight) m_cubeFace = cube_face_size::faceOfSphere(h);
    m_sphereHeight = h;
  } else {
    // A cube is saved as six square faces side by side, so a face of 1000 gives a width of 6000.
    m_widthField->ChangeValue(wxString::Format("%lld", 6 * v));
    if (h != m_cubeFace) m_sphereHeight = cube_face_size::sphereOfFace(h);
    m_cubeFace = h;
  }
}

void CExportPanoDlg::OnSizeEnter(wxCommandEvent& event) {
  if (event.GetId() != ID_HEIGHT || m_imported || m_checkPending) return;
  // The focus-loss check runs after GTK's focus change: no message box inside it.
  m_checkPending = true;
  CallAfter([this] {
    // Cleared before the check, because a message box runs its own event loop and a later Enter
    // must be able to queue a new check.
    m_checkPending = false;
    ConfirmHeight();
  });
}

// Brings the height field into its valid range and returns whether the text was acceptable. A
// height above the limit is lowered without a message and still counts as valid. Text that is no
// whole number, or one below kMinHeight, gets a message, is replaced by kInvalidReplacement and
// returns false, which keeps OnSave from closing the dialog.
bool CExportPanoDlg::ConfirmHeight() {
  if (m_imported) return true;
  const int selection = m_typeChoice->GetSelection();
  const int max = MaxHeight(selection == 1 ? 1 : 0);
  const wxString text = m_heightField->GetValue();
  long long v = 0;
  bool valid = true;
  if (!WholeNumber(text, v) || v < kMinHeight) {
    const bool isNumber = WholeNumber(text, v);
    wxMessageBox(_("Invalid Value."), isNumber ? "QV" : " QV ", wxOK | wxICON_ERROR, nullptr);
    v = kInvalidReplacement;
    valid = false;
  }
  m_heightField->SetValue(wxString::Format("%lld", v));
  if (v > max || v < 0) v = max;
  m_widthField->ChangeValue(wxString::Format("%lld", selection == 1 ? 6 * v : 2 * v));
  // This write raises the text event again, so OnHeightText ends with the limited height in the
  // width and the remembered sizes.
  m_heightField->SetValue(wxString::Format("%lld", v));
  return valid;
}

void CExportPanoDlg::OnPanoTypeChoice(wxCommandEvent&) {
  // Set first, since ShowCropChoice and ShowOfferedSizes below read it.
  m_typeIndex = m_typeChoice->GetSelection();
  m_heightField->Enable(!m_imported);
  m_widthField->Enable(false);
  // Each type shows its own remembered height, so switching there and back brings back the same
  // number instead of converting it twice.
  if (m_typeIndex == 0) {
    const int height = m_sphereHeight;
    m_widthField->ChangeValue(wxString::Format("%d", 2 * height));
    m_heightField->SetValue(wxString::Format("%d", height));
  } else {
    const int face = m_cubeFace;
    m_widthField->ChangeValue(wxString::Format("%d", 6 * face));
    m_heightField->SetValue(wxString::Format("%d", face));
  }
  ShowCropChoice();
  ShowOfferedSizes();
}

// Gives the fixed limit of the type, or the full size of the current panorama where that is
// larger. The height that the full-size button writes is therefore never cut down by
// ConfirmHeight.
int CExportPanoDlg::MaxHeight(int selection) const {
  if (selection == 1)
    return std::max(kMaxCubeFace, cube_face_size::faceOfSphere(m_sizes.fullHeight));
  return std::max(kMaxSphereHeight, m_sizes.fullHeight);
}

int CExportPanoDlg::FullSizeHeight() const {
  // 0 means that no full size is known yet.
  if (m_sizes.fullHeight <= 0) return 0;
  // A cube is cut from the sphere its face needs, so the face that keeps the full sphere.
  return m_typeIndex == 1 ? cube_face_size::faceOfSphere(m_sizes.fullHeight) : m_sizes.fullHeight;
}

void CExportPanoDlg::OfferSizes(const PanoramaSizes& sizes) {
  if (m_imported) return;  // an imported picture keeps its own size
  // Stored before the height is compared, because FullSizeHeight and MaxHeight work from m_sizes.
  m_sizes = sizes;
  // The last size proposed again would enlarge a smaller panorama.
  const int shown = GetHeightValue();
  const int proposed = pano_size::notAboveFull(shown, FullSizeHeight());
  if (proposed != shown) {
    m_heightField->SetValue(wxString::Format("%d", proposed));
    // Remembers the type, the height shown before and the one put in its place. With 4000 shown
    // and 3000 proposed for a sphere this is {0, 4000, 3000}, and SaveSettings uses it to keep
    // 4000 as the user's own choice.
    m_lowered = {m_typeIndex, shown, proposed};
  }
  // A ring or a whole sphere keeps the whole sphere unless the user asks otherwise.
  m_cropBox->SetValue(m_conf.CropToPhotos && IsPartialPanorama(sizes));
  ShowOfferedSizes();
}

// The tick counts only for a sphere made here. It can stay set while a cube is selected, so
// callers need this method and not the box's value alone.
bool CExportPanoDlg::CropToPhotos() const {
  return !m_imported && m_typeIndex == 0 && m_cropBox->IsShown() && m_cropBox->GetValue();
}

void CExportPanoDlg::ShowCropChoice() {
  // A cube is cut from the whole sphere; an imported picture is saved as it is.
  m_cropBox->Show(!m_imported);
  // Disabled for a cube but not cleared, so the user's tick is still there after switching back to
  // the sphere.
  m_cropBox->Enable(m_typeIndex == 0);
}

void CExportPanoDlg::ShowOfferedSizes() {
  const int height = FullSizeHeight();
  const bool offered = !m_imported && height >= kMinHeight;
  if (offered) {
    // A full sphere height of 3000 is offered as 6000 x 3000; for a cube the width is six faces.
    const int width = m_typeIndex == 1 ? 6 * height : 2 * height;
    m_fullSizeButton->SetLabel(wxString::Format(_("Full size: %d x %d"), width, height));
    if (m_sizes.contentWidth > 0 && m_sizes.contentHeight > 0)
      m_contentLabel->SetLabel(wxString::Format(_("The photos fill %d x %d of the full sphere."),
                                                m_sizes.contentWidth, m_sizes.contentHeight));
  }
  m_fullSizeButton->Show(offered);
  m_contentLabel->Show(offered && m_sizes.contentWidth > 0 && m_sizes.contentHeight > 0);
  // Showing, hiding and relabelling change the space needed, so the dialog is laid out and fitted
  // again.
  Layout();
  GetSizer()->Fit(this);
}

void CExportPanoDlg::OnFullSize(wxCommandEvent&) {
  const int height = FullSizeHeight();
  if (height < kMinHeight || m_imported) return;
  // SetValue raises the text event, and OnHeightText then fills in the width.
  m_heightField->SetValue(wxString::Format("%d", height));
}

void CExportPanoDlg::OnFileFormatChoice(wxCommandEvent&) {
  const int selection = m_formatChoice->GetSelection();
  // Also catches wxNOT_FOUND, which is -1, before it is used as an index.
  if (selection < 0 || selection >= 4) return;
  m_formatCode = kFormats[selection].code;
  m_qualityLabel->Hide();
  wxFileName name(m_configuredPath);
  // SetExt wants the extension without its dot, so Mid(1) turns ".png" into "png".
  name.SetExt(wxString(kFormats[selection].extension).Mid(1));
  m_fileNameField->SetValue(name.GetFullName());
  m_configuredPath = name.GetFullPath();
  Layout();
  GetSizer()->Fit(this);
}

void CExportPanoDlg::OnSave(wxCommandEvent& event) {
  // Enter or a click on Save: the height is checked first, as leaving the field would.
  if (!m_imported && !ConfirmHeight()) return;
  // A name of blanks alone counts as empty, since SaveSettings strips them as well.
  if (m_fileNameField->GetValue().Strip(wxString::both).empty()) {
    wxMessageBox(_("Please fill in the file name."), _("Velmora Software"),
                 wxOK | wxICON_ERROR, this);
    return;
  }
  // Skipping passes the event on to wxDialog's own handling of the OK button, which ends the
  // dialog. The returns above leave it open.
  event.Skip();
}

// Writes the choices to the output parameters and, unless the picture is imported, to m_conf for
// the next time. The two can differ: the outputs describe this save, while m_conf may keep a
// larger height the user chose earlier.
bool CExportPanoDlg::SaveSettings(wxString& path, int& type, int& /*unused*/, int& width,
                                  int& height, int& quality, int& formatCode) {
  wxString name = m_fileNameField->GetValue().Strip(wxString::both);
  // The file's extension and the format never disagree: a known extension decides the format,
  // any other name gets the chosen format's extension.
  const wxFileName typed(name);
  // "pano.png" selects PNG even when JPEG is chosen in the list. The ending of "pano.v2" is
  // unknown, so with JPEG chosen the name becomes "pano.v2.jpg".
  const int extensionCode = typed.HasExt() ? FormatCodeOfExtension(typed.GetExt()) : -1;
  if (extensionCode >= 0)
    m_formatCode = extensionCode;
  else
    name += ExtensionOfFormatCode(m_formatCode);
  wxFileName full(m_folderPicker->GetPath(), name);
  path = full.GetFullPath();
  // Callers get 1 for a sphere and 2 for a cube, while m_conf.Type below stores the list position,
  // 0 or 1.
  type = m_typeIndex == 0 ? 1 : 2;
  width = static_cast<int>(LeadingNumber(m_widthField->GetValue()));
  height = static_cast<int>(LeadingNumber(m_heightField->GetValue()));
  quality = 100;
  formatCode = m_formatCode;
  if (!m_imported) {
    // A proposal lowered to this panorama's full size is no choice of the user's: a larger
    // panorama later is proposed the size chosen before.
    const bool tookLowered = m_lowered.to > 0 && height == m_lowered.to && m_typeIndex == m_lowered.type;
    // With m_lowered at {0, 4000, 3000}, a save at 3000 stores height 4000 and width 8000, though
    // the height handed out stays 3000. If the user typed another height or changed the type, the
    // values are stored as they are.
    m_conf.SaveHeight = tookLowered ? m_lowered.from : height;
    m_conf.SaveWidth = tookLowered ? (m_typeIndex == 0 ? 2 : 6) * m_lowered.from : width;
    m_conf.Type = m_typeIndex;
    m_conf.PanoFn = path;
    m_conf.ImgExt = m_formatCode;
    // The switch speaks for partial panoramas: a ring's choice is for this save alone.
    if (m_typeIndex == 0 && (IsPartialPanorama(m_sizes) || m_sizes.fullWidth == 0))
      m_conf.CropToPhotos = m_cropBox->GetValue();
  }
  return true;
}
