/*
 * Builds a dialog of four radio buttons with pictures and turns the chosen one into an image type
 * and default angles. The table kRows drives both the layout and the translation between button
 * ids and type codes. Ask runs the whole sequence: construct, SetReason, SetImageType, ShowModal,
 * then GetResult. A click only changes m_imageType; the angles are filled in by OnOK, so before
 * that GetResult hands back 0.0 for both.
 */
#include "ui/ImageTypeDlg.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <string>

#include "embedded/lens_circular_png.h"
#include "embedded/lens_drum_png.h"
#include "embedded/lens_fullframe_png.h"
#include "embedded/lens_normal_png.h"
#include "stitch/lens/ExifLensInfo.h"
#include "ui/EmbeddedImage.h"

namespace {

enum { ID_CIRCULAR = 6799, ID_DRUM = 6800, ID_FULLFRAME = 6801, ID_NORMAL = 6802 };

struct TypeRow {
  int id;
  int type;
  const char* label;
};
// Rows appear in this order. ID_CIRCULAR has to stay first, because its button carries wxRB_GROUP
// and the ones after it join that group. Labels are translated when the buttons are made, as a
// constant table cannot do it.
constexpr TypeRow kRows[] = {
    {ID_CIRCULAR, 2, "Circular Fisheye"},
    {ID_DRUM, 5, "Drum Fisheye"},
    {ID_FULLFRAME, 3, "FullFrame Fisheye"},
    {ID_NORMAL, 0, "Wide-angle/ Normal"},
};

wxBitmap Picture(int id) {
  switch (id) {
    case ID_CIRCULAR: return VELMORA_EMBEDDED_BITMAP(lens_circular_png);
    case ID_DRUM: return VELMORA_EMBEDDED_BITMAP(lens_drum_png);
    case ID_FULLFRAME: return VELMORA_EMBEDDED_BITMAP(lens_fullframe_png);
    default: return VELMORA_EMBEDDED_BITMAP(lens_normal_png);
  }
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(ImageTypeDlg, wxDialog);

wxBEGIN_EVENT_TABLE(ImageTypeDlg, wxDialog)
  EVT_BUTTON(wxID_OK, ImageTypeDlg::OnOK)
  EVT_RADIOBUTTON(ID_CIRCULAR, ImageTypeDlg::OnTypeRadio)
  EVT_RADIOBUTTON(ID_DRUM, ImageTypeDlg::OnTypeRadio)
  EVT_RADIOBUTTON(ID_FULLFRAME, ImageTypeDlg::OnTypeRadio)
  EVT_RADIOBUTTON(ID_NORMAL, ImageTypeDlg::OnTypeRadio)
wxEND_EVENT_TABLE()

ImageTypeDlg::ImageTypeDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style) {
  Create(parent, id, title, pos, size, style);
}

bool ImageTypeDlg::Create(wxWindow* parent, wxWindowID id, const wxString& title,
                          const wxPoint& pos, const wxSize& size, long style) {
  if (!wxDialog::Create(parent, id, title, pos, size, style, "dialog")) return false;
  CreateControls();
  // Needs the sizer set by CreateControls. It fits the window to its contents, so the size passed
  // in is only a start, and centring comes last to use the final size.
  GetSizer()->SetSizeHints(this);
  Centre(wxBOTH);
  return true;
}

void ImageTypeDlg::CreateControls() {
  auto* box = new wxBoxSizer(wxVERTICAL);
  // A placeholder until SetReason is called; m_reasonText stays empty until then, and GetReason
  // reads this label instead.
  m_reason = new wxStaticText(this, wxID_STATIC,
                              lensQuestionText(LensQuestionReason::NoExif, ExifLensInfo()));
  box->Add(m_reason, 0, wxEXPAND | wxALL, 5);
  box->Add(new wxStaticText(this, wxID_STATIC, _("Please select the image type!")), 0,
           wxEXPAND | wxALL, 5);
  for (const TypeRow& row : kRows) {
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxStaticBitmap(this, wxID_STATIC, Picture(row.id)), 0,
              wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* radio = new wxRadioButton(this, row.id, wxGetTranslation(row.label), wxDefaultPosition,
                                    wxDefaultSize, row.id == ID_CIRCULAR ? wxRB_GROUP : 0);
    radio->SetValue(row.type == m_imageType);
    line->Add(radio, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    box->Add(line, 0, wxEXPAND, 0);
  }
  auto* last = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, _("&OK"));
  ok->SetDefault();
  last->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  box->Add(last, 0, wxALIGN_RIGHT, 0);
  SetSizer(box);
}

void ImageTypeDlg::OnTypeRadio(wxCommandEvent& event) {
  for (const TypeRow& row : kRows)
    if (row.id == event.GetId()) m_imageType = row.type;
}

void ImageTypeDlg::OnOK(wxCommandEvent&) {
  // Types 2 and 5 set both angles. Types 0 and 3 set only the horizontal one, so type 3 answers 88
  // and, on a first OK, a vertical 0.0.
  switch (m_imageType) {
    case 0: m_hfov = 50; break;
    case 2: m_hfov = 180; m_vfov = 180; break;
    case 3: m_hfov = 88; break;
    case 5: m_hfov = 110; m_vfov = 180; break;
    default: break;
  }
  // Shown without a modal loop (the gallery, a test's answer) it only records the answer.
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
}

void ImageTypeDlg::GetResult(int& type, double& hfov, double& vfov) const {
  type = m_imageType;
  hfov = m_hfov;
  vfov = m_vfov;
}

void ImageTypeDlg::SetImageType(int type) {
  for (const TypeRow& row : kRows) {
    if (row.type != type) continue;
    m_imageType = type;
    // Checking a radio button from code sends no event, so m_imageType is set here and not left to
    // OnTypeRadio.
    if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(row.id))) radio->SetValue(true);
  }
}

void ImageTypeDlg::SetReason(const wxString& reason) {
  if (!m_reason || reason.empty()) return;
  m_reasonText = reason;
  m_reason->SetLabelText(reason);  // a camera model is text, never mnemonics
  m_reason->Wrap(FromDIP(360));     // a long reason in lines, not one wide dialog
  // The new text may need more or less room than the one the dialog was fitted to.
  GetSizer()->SetSizeHints(this);
}

wxString ImageTypeDlg::GetReason() const {
  if (!m_reasonText.empty()) return m_reasonText;
  return m_reason ? m_reason->GetLabelText() : wxString();
}

// The type argument is both the proposal and the answer. When the dialog is closed without OK, all
// three references keep the caller's values.
bool ImageTypeDlg::Ask(wxWindow* parent, const wxString& reason, int& type, double& hfov,
                       double& vfov) {
  ImageTypeDlg dialog(parent, wxID_ANY, _("Image Type"));
  dialog.SetReason(reason);
  dialog.SetImageType(type);
  // SetReason may have resized the dialog since Create centred it.
  dialog.Centre(wxBOTH);
  if (dialog.ShowModal() != wxID_OK) return false;
  dialog.GetResult(type, hfov, vfov);
  return true;
}
