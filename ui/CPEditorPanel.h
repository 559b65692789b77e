// The "Match Point" page: two project images side by side with the control points that join
// them. (A placeholder until the page is built; it has the operations the main frame calls.)
#pragma once

#include <set>
#include <vector>

#include <wx/panel.h>

class CPEditorPanel : public wxPanel {
 public:
  enum Ids { ID_LEFT_TABS = 2726 };

  CPEditorPanel() = default;
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
              const wxString& name = "panel");

  void Clear();
  void AddImage(const wxString& path, bool select);
  void RemoveImage(const wxString& path);
  void OnImagesLoaded();
  // Shows the control points now in the project data.
  void UpdateDisplay(bool newPair);
  // The images connected by the last stitch.
  void ShowConnectedGroups(std::vector<std::set<unsigned>> groups);
};
