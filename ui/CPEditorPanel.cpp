#include "ui/CPEditorPanel.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

bool CPEditorPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style, const wxString& name) {
  if (!wxPanel::Create(parent, id, pos, size, style, name)) return false;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddStretchSpacer();
  sizer->Add(new wxStaticText(this, wxID_ANY, _("Match Point")), 0, wxALIGN_CENTER);
  sizer->AddStretchSpacer();
  SetSizer(sizer);
  return true;
}

void CPEditorPanel::Clear() {}
void CPEditorPanel::AddImage(const wxString&, bool) {}
void CPEditorPanel::RemoveImage(const wxString&) {}
void CPEditorPanel::OnImagesLoaded() {}
void CPEditorPanel::UpdateDisplay(bool) {}
void CPEditorPanel::ShowConnectedGroups(std::vector<std::set<unsigned>>) {}
