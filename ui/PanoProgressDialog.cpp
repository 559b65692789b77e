#include "ui/PanoProgressDialog.h"

#include <wx/intl.h>

namespace ui {

wxProgressDialog* CreatePanoProgressDialog(const wxString& message, wxWindow* parent) {
  // The dots reserve the width of later, longer messages.
  return new wxProgressDialog(_("Pano Stitching"), message + wxString('.', 46), 100, parent,
                              wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE);
}

}  // namespace ui
