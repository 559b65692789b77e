// The list of source-photo thumbnails: a wrapped grid of pictures with captions, selected by
// click, Ctrl-click, Shift-click and the arrow keys. Choosing an item sends
// qvEVT_THUMB_SELECTED with the view's id and the current item's file name (empty for none).
#pragma once

#include <wx/dynarray.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

#include <vector>

wxDECLARE_EVENT(qvEVT_THUMB_SELECTED, wxCommandEvent);

struct ThumbnailItem {
  wxImage image;  // the thumbnail's own small copy
  wxString caption;
  wxString fileName;
};

class ThumbnailView : public wxScrolledWindow {
 public:
  static constexpr int kThumbWidth = 140;
  static constexpr int kThumbHeight = 105;

  ThumbnailView(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

  void Clear();
  // Appends an item made from the picture (scaled down to a thumbnail); its index.
  int Append(const wxImage& image, const wxString& caption, const wxString& fileName);
  // Exact comparison of the full path; -1 when none.
  int FindByFileName(const wxString& fileName) const;
  // The item becomes the current and only selected one; false when there is none.
  bool SelectFileName(const wxString& fileName);
  // Replaces an item's picture; false when there is no such item.
  bool SetItemImage(const wxString& fileName, const wxImage& image);
  // Removes the items at the indices (others are skipped); the item after the first removed
  // one, or the last, becomes current.
  void RemoveItems(const wxArrayInt& indices);

  int GetCurrent() const { return m_current; }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  const ThumbnailItem* GetItem(int index) const;
  // Selected indices in ascending order.
  wxArrayInt GetSelection() const;
  bool IsSelected(int index) const;
  // The item's rectangle in unscrolled client coordinates.
  wxRect GetItemRect(int index) const;

  // Selects as a click with the given modifier keys would, and sends the selection event.
  void ClickItem(int index, bool control, bool shift);

 private:
  int Columns() const;
  int HitTest(const wxPoint& clientPoint) const;
  void UpdateVirtualSize();
  void SendSelected();
  void SetCurrent(int index, bool extend);
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnSize(wxSizeEvent& event);

  std::vector<ThumbnailItem> m_items;
  std::vector<bool> m_selected;
  int m_current = -1;
  int m_anchor = -1;
};
