/*
 * Shows one tab per image by wrapping a wxAuiNotebook in a panel, each tab backed by a blank 1x1
 * window. Create builds the notebook and fixes the height of the tab row, and must succeed before
 * tabs are touched, since the methods use m_book directly. Calls that add, remove or select tabs
 * raise m_silent while the notebook works, and OnPageChanged drops what arrives in that time. A
 * user's click arrives with the flag down and goes on as an ImageTabEvent.
 */
#include "ui/ImageTabStrip.h"

#include <wx/aui/auibook.h>
#include <wx/aui/tabart.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(ImageTabEvent, wxBookCtrlEvent);
wxDEFINE_EVENT(qvEVT_IMAGE_TAB_CHANGED, ImageTabEvent);

bool ImageTabStrip::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, const wxString& name) {
  if (!wxPanel::Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE, name)) return false;
  // Naming the styles replaces the notebook's default set, which would let the user drag, split
  // and close tabs.
  m_book = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxAUI_NB_TOP | wxAUI_NB_WINDOWLIST_BUTTON);
  // Pages are empty: only the tabs are seen. The book sizes its tab row from the tabs it
  // holds, none yet, which would leave a row of two pixels: measure one labelled tab instead
  // and keep that height whatever the tabs come to hold.
  int tabHeight = m_book->GetTabCtrlHeight();
  if (wxAuiTabArt* art = m_book->GetArtProvider()) {
    wxClientDC dc(m_book);
    dc.SetFont(m_book->GetFont());
    int extent = 0;
    const wxSize tab = art->GetTabSize(dc, m_book, "0", wxBitmapBundle(), true,
                                       wxAUI_BUTTON_STATE_HIDDEN, &extent);
    // If the book reports 2 and the labelled tab measures 24, the row becomes 26; a character
    // height of 16 then asks for 24 and changes nothing, and the minimum heights below come to 28.
    tabHeight = std::max(tabHeight, tab.y + 2);
  }
  tabHeight = std::max(tabHeight, GetCharHeight() + 8);
  m_book->SetTabCtrlHeight(tabHeight);
  m_book->SetMinSize(wxSize(-1, tabHeight + 2));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_book, 1, wxEXPAND);
  SetSizer(sizer);
  SetMinSize(wxSize(size.x > 0 ? size.x : 100, tabHeight + 2));
  m_book->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &ImageTabStrip::OnPageChanged, this);
  return true;
}

void ImageTabStrip::AddPage(const wxString& label, bool select) {
  // The notebook is the parent of the blank window and destroys it when the tab is deleted, so no
  // pointer is kept.
  auto* page = new wxWindow(m_book, wxID_ANY, wxDefaultPosition, wxSize(1, 1));
  // AddPage with select=false still selects the first page; neither sends our event.
  m_silent = true;
  m_book->AddPage(page, label, false);
  if (select) m_book->ChangeSelection(m_book->GetPageCount() - 1);
  m_silent = false;
}

void ImageTabStrip::InsertPage(size_t index, const wxString& label, bool select) {
  // With three tabs, index 7 becomes 3, which appends.
  index = std::min(index, m_book->GetPageCount());
  auto* page = new wxWindow(m_book, wxID_ANY, wxDefaultPosition, wxSize(1, 1));
  m_silent = true;
  m_book->InsertPage(index, page, label, false);
  if (select) m_book->ChangeSelection(index);
  m_silent = false;
}

void ImageTabStrip::SetPageText(size_t page, const wxString& label) {
  if (page < m_book->GetPageCount()) m_book->SetPageText(page, label);
}

bool ImageTabStrip::DeletePage(size_t page) {
  if (page >= m_book->GetPageCount()) return false;
  // Deleting the selected tab makes the notebook choose another one. That change is not reported,
  // so a caller that needs it asks GetSelection afterwards.
  m_silent = true;
  const bool done = m_book->DeletePage(page);
  m_silent = false;
  return done;
}

void ImageTabStrip::DeleteAllPages() {
  m_silent = true;
  m_book->DeleteAllPages();
  m_silent = false;
}

size_t ImageTabStrip::GetPageCount() const { return m_book->GetPageCount(); }

wxString ImageTabStrip::GetPageText(size_t page) const {
  return page < m_book->GetPageCount() ? m_book->GetPageText(page) : wxString();
}

int ImageTabStrip::FindPage(const wxString& label) const {
  for (size_t i = 0; i < m_book->GetPageCount(); ++i)
    if (m_book->GetPageText(i) == label) return static_cast<int>(i);
  return wxNOT_FOUND;
}

int ImageTabStrip::GetSelection() const { return m_book->GetSelection(); }

void ImageTabStrip::SetSelection(size_t page) {
  if (page >= m_book->GetPageCount()) return;
  m_silent = true;
  m_book->ChangeSelection(page);
  m_silent = false;
}

void ImageTabStrip::OnPageChanged(wxAuiNotebookEvent& event) {
  event.Skip();
  if (m_silent) return;
  // The event carries the id of the strip and not of the inner notebook, so an owner can bind to
  // the id it gave to Create.
  ImageTabEvent tab(qvEVT_IMAGE_TAB_CHANGED, GetId(), event.GetSelection(),
                    event.GetOldSelection());
  tab.SetEventObject(this);
  ProcessWindowEvent(tab);
}
