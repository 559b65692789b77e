// A combo box for choosing a project image by its label, with an optional count and a short
// quality bar per item, stepped through quickly with the keys and the mouse wheel.
#pragma once

#include <wx/odcombo.h>

#include <vector>

class CPImagesComboBox : public wxOwnerDrawnComboBox {
 public:
  // How one item is drawn: the label (shortened to fit, then "..."), the count and the bar.
  struct ItemLayout {
    wxString label;
    bool ellipsis = false;
    wxString suffix;  // " %d" of the count; empty without a value
    bool hasBar = false;
    wxRect bar;       // outline of the bar
    int barFill = 0;  // filled length from the bar's left end
    wxPoint labelPos;
    wxPoint ellipsisPos;
    wxPoint suffixPos;
  };

  CPImagesComboBox() = default;

  // One value (−1 or less: none) and one count per item. Items past the end of either list
  // have no value.
  void SetItemValues(const std::vector<double>& values, const std::vector<int>& counts);
  double GetItemValue(int item) const;

  void SelectNext(int n);
  void SelectPrevious(int n);

  ItemLayout LayoutItem(const wxDC& dc, const wxRect& rect, int item) const;
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;

 private:
  void SelectAndSend(int target);
  void SendSelectionEvent();
  void OnMouseWheel(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);

  std::vector<double> m_values;
  std::vector<int> m_counts;

  wxDECLARE_DYNAMIC_CLASS(CPImagesComboBox);
  wxDECLARE_EVENT_TABLE();
};
