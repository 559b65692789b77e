// The "Source Images" page: thumbnails of the project's photos with their lens settings.
// (A placeholder until the page is built; it has the operations the main frame calls.)
#pragma once

#include <wx/panel.h>

class OriginalImage;

class StitchImagePanel : public wxPanel {
 public:
  StitchImagePanel(wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxBORDER_NONE);

  void ClearImages();
  void AddThumbnail(OriginalImage* image);
  void ShowImage(const wxString& path);
};
