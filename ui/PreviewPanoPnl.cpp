#include "ui/PreviewPanoPnl.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

PreviewPanoPnl::PreviewPanoPnl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddStretchSpacer();
  sizer->Add(new wxStaticText(this, wxID_ANY, _("Panoramic Image")), 0, wxALIGN_CENTER);
  sizer->AddStretchSpacer();
  SetSizer(sizer);
}

void PreviewPanoPnl::ClearPanorama() {}
void PreviewPanoPnl::SetPanoImage(PanoImage*) {}
