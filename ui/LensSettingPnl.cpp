/*
 * Edits the image type and horizontal angle shared by the loaded photos, along two separate paths.
 * A chosen type is only posted as an event for the owner to act on. A typed angle is checked and
 * written to g_lmqData directly by ApplyHFovText, reached from Enter or, through ApplyTypedHFov,
 * on leaving the field. The field's modified flag tells typed text from a shown value, so code
 * that sets the field has to leave that flag clear. Create must run before the setters, which use
 * the controls directly.
 */
#include "ui/LensSettingPnl.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "shell/events/qvCommonEvent.h"
#include "photos/OriginalImage.h"
#include "stitch/LmqData.h"
#include "ui/StitchSwitches.h"
#include "ui/DigitValidator.h"
#include "zeriv_utils/StitchableFieldOfView.h"

namespace {
// Choice items in order, with their image type codes.
constexpr int kTypeOfItem[] = {2, 5, 3, 0};
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(LensSettingPnl, wxPanel);

LensSettingPnl::LensSettingPnl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style) {
  Create(parent, id, pos, size, style);
}

bool LensSettingPnl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                            const wxSize& size, long) {
  // Always tab traversal without a border, whatever the creator asks for.
  if (!wxPanel::Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"))
    return false;
  CreateControls();
  Bind(wxEVT_CHOICE, &LensSettingPnl::OnTypeChosen, this, ID_TYPE_CHOICE);
  Bind(wxEVT_TEXT_ENTER, &LensSettingPnl::OnHFovEntered, this, ID_HFOV_FIELD);
  // A click on Create takes no focus from the field: the stitch commands apply it themselves.
  DigitValidator::ConfirmOnLeave(m_hfovField, [this] { ApplyTypedHFov(); });
  return true;
}

void LensSettingPnl::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Lens Settings"));
  top->Add(group, 1, wxEXPAND | wxALL, 5);
  wxWindow* box = group->GetStaticBox();

  auto* first = new wxBoxSizer(wxHORIZONTAL);
  group->Add(first, 0, wxEXPAND | wxALL, 5);
  first->Add(new wxStaticText(box, wxID_ANY, _("Type:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The order is tied to kTypeOfItem and ItemOfType; moving an item here means changing both.
  wxArrayString items;
  items.Add(_("Circular Fisheye"));
  items.Add(_("Drum Fisheye"));
  items.Add(_("FullFrame Fisheye"));
  items.Add(_("Wide-angle/ Normal"));
  m_typeChoice = new wxChoice(box, ID_TYPE_CHOICE, wxDefaultPosition, wxDefaultSize, items, 0,
                              wxDefaultValidator, "choice");
  m_typeChoice->SetToolTip(_("Set the image type."));
  first->Add(m_typeChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

  auto* second = new wxBoxSizer(wxHORIZONTAL);
  group->Add(second, 0, wxEXPAND | wxALL, 5);
  second->Add(new wxStaticText(box, wxID_ANY, _("HFov:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  wxTextValidator digits(wxFILTER_INCLUDE_CHAR_LIST);
  // The filter works by character, so an empty field or 1.2.3 still gets through and is caught by
  // ToCDouble later.
  digits.SetCharIncludes("0123456789.");
  m_hfovField = new wxTextCtrl(box, ID_HFOV_FIELD, wxEmptyString, wxDefaultPosition,
                               wxDefaultSize, wxTE_PROCESS_ENTER, digits, "text");
  second->Add(m_hfovField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  second->Add(new wxStaticText(box, wxID_ANY, _("Deg")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  group->Add(ui::CreateEvenBrightnessSwitch(box), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  group->Add(ui::CreateLeaveOutMarksSwitch(box), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  group->Add(ui::CreateMovedFromOnePhotoSwitch(box), 0, wxALL, 10);
  SetSizer(top);
}

int LensSettingPnl::TypeOfItem(int item) {
  // Item 1 gives 5 and item 3 gives 0. Item 0 and wxNOT_FOUND, the state after Clear, both give 2.
  return item >= 1 && item <= 3 ? kTypeOfItem[item] : 2;
}

int LensSettingPnl::ItemOfType(int type) {
  switch (type) {
    case 0: return 3;
    case 3: return 2;
    case 5: return 1;
    default: return 0;
  }
}

void LensSettingPnl::SetImageType(int type) { m_typeChoice->SetSelection(ItemOfType(type)); }

void LensSettingPnl::SetHFov(double degrees) {
  // Rounded to one decimal: 87.96 shows as 88.0. ChangeValue sends no text event, and the C format
  // matches ToCDouble even in a locale with a decimal comma.
  m_hfovField->ChangeValue(wxString::FromCDouble(degrees, 1));
}

void LensSettingPnl::Clear() {
  m_typeChoice->SetSelection(wxNOT_FOUND);
  m_hfovField->ChangeValue(wxEmptyString);
  // With the flag cleared, leaving the empty field does not count as typed text to apply.
  m_hfovField->DiscardEdits();
}

void LensSettingPnl::OnTypeChosen(wxCommandEvent&) {
  qvCommonEvent event(qvEVENT_LENS_TYPE, GetId());
  event.SetEventObject(this);
  event.SetValue(TypeOfItem(m_typeChoice->GetSelection()));
  // Posted, so the owner's handler runs after the choice control has finished with its own event.
  wxPostEvent(GetEventHandler(), event);
}

bool LensSettingPnl::ApplyTypedHFov() {
  if (!m_hfovField->IsModified()) return true;
  return ApplyHFovText();
}

void LensSettingPnl::OnHFovEntered(wxCommandEvent&) { ApplyHFovText(); }

// Has three outcomes. A number within the limit for the type is written to all images. Text that
// is no number quietly brings back the stored angle, and a number outside the limit does the same
// with a message. Only the first returns true.
bool LensSettingPnl::ApplyHFovText() {
  double degrees = 0.0;
  const bool number = m_hfovField->GetValue().ToCDouble(&degrees);
  // The photos' own type bounds the angle; the choice shows it.
  OriginalImage* first = g_lmqData ? g_lmqData->GetFirstImage() : nullptr;
  const int type = first ? first->getImageType() : TypeOfItem(m_typeChoice->GetSelection());
  const std::string problem = number ? hfovLimitText(degrees, type) : std::string();
  if (number && problem.empty()) {
    if (g_lmqData) g_lmqData->SetHfovOnAll(degrees);
    m_hfovField->DiscardEdits();
    return true;
  }
  double shown = 0.0;
  if (!g_lmqData || !g_lmqData->GetFirstImageHfov(shown)) shown = 0.0;
  SetHFov(shown);
  m_hfovField->DiscardEdits();
  if (!problem.empty()) {
    // Told after the focus change or command that applied it has run its course.
    const wxString text = wxString::FromUTF8(problem) + "\n\n" +
                          wxString::Format(_("The field of view stays at %s degrees."), m_hfovField->GetValue());
    // The text is built before the call is queued, while the field still holds the restored angle.
    CallAfter([this, text] { wxMessageBox(text, _("Velmora Software"), wxOK | wxICON_EXCLAMATION, this); });
  }
  return false;
}
