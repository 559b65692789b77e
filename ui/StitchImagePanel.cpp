#include "ui/StitchImagePanel.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

StitchImagePanel::StitchImagePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style | wxTAB_TRAVERSAL, "panel") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddStretchSpacer();
  sizer->Add(new wxStaticText(this, wxID_ANY, _("Source Images")), 0, wxALIGN_CENTER);
  sizer->AddStretchSpacer();
  SetSizer(sizer);
}

void StitchImagePanel::ClearImages() {}
void StitchImagePanel::AddThumbnail(OriginalImage*) {}
void StitchImagePanel::ShowImage(const wxString&) {}
