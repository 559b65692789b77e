// The "Panoramic Image" page: the stitched panorama in 2D and in the 3D viewer.
// (A placeholder until the page is built; it has the operations the main frame calls.)
#pragma once

#include <wx/panel.h>

class PanoImage;

class PreviewPanoPnl : public wxPanel {
 public:
  PreviewPanoPnl(wxWindow* parent, wxWindowID id = wxID_ANY,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                 long style = wxTAB_TRAVERSAL);

  void ClearPanorama();
  void SetPanoImage(PanoImage* image);
};
