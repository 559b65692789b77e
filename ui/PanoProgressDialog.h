// The one progress dialog style of the program: "Pano Stitching", 0 to 100, Cancel,
// application-modal, hidden at 100, the message followed by a run of full stops.
#pragma once

#include <wx/progdlg.h>

namespace ui {

wxProgressDialog* CreatePanoProgressDialog(const wxString& message, wxWindow* parent);

}  // namespace ui
