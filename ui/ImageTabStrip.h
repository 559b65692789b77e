// A row of tabs, one per image, over wxAuiNotebook: the tabs only choose (the pages hold
// nothing), a drop-down lists every tab, and no tab can be closed or moved. A change made by
// the user sends qvEVT_IMAGE_TAB_CHANGED with the strip's id; SetSelection sends nothing.
#pragma once

#include <wx/bookctrl.h>
#include <wx/panel.h>

class wxAuiNotebook;
class wxAuiNotebookEvent;

class ImageTabEvent : public wxBookCtrlEvent {
 public:
  explicit ImageTabEvent(wxEventType type = wxEVT_NULL, int id = 0, int selection = wxNOT_FOUND,
                         int oldSelection = wxNOT_FOUND)
      : wxBookCtrlEvent(type, id, selection, oldSelection) {}
  wxEvent* Clone() const override { return new ImageTabEvent(*this); }

 private:
  wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(ImageTabEvent);
};

wxDECLARE_EVENT(qvEVT_IMAGE_TAB_CHANGED, ImageTabEvent);

class ImageTabStrip : public wxPanel {
 public:
  ImageTabStrip() = default;
  ImageTabStrip(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, const wxString& name = "Flat Notebook") {
    Create(parent, id, pos, size, name);
  }
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, const wxString& name = "Flat Notebook");

  // Adds a tab at the end; with select, it becomes the selected one (no event).
  void AddPage(const wxString& label, bool select = false);
  // Inserts a tab before the one at index (at the end past the last); no event.
  void InsertPage(size_t index, const wxString& label, bool select = false);
  void SetPageText(size_t page, const wxString& label);
  bool DeletePage(size_t page);
  void DeleteAllPages();
  size_t GetPageCount() const;
  wxString GetPageText(size_t page) const;
  // The first tab with that label, or wxNOT_FOUND.
  int FindPage(const wxString& label) const;
  // wxNOT_FOUND when the strip is empty.
  int GetSelection() const;
  void SetSelection(size_t page);

  wxAuiNotebook* GetNotebook() const { return m_book; }

 private:
  void OnPageChanged(wxAuiNotebookEvent& event);

  wxAuiNotebook* m_book = nullptr;
  bool m_silent = false;  // changes made through our own calls send nothing
};
