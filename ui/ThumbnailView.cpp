/*
 * Draws a scrolling grid of captioned thumbnails and handles their selection by mouse and
 * keyboard. m_items and m_selected run in parallel, one flag for each item, while m_current and
 * m_anchor are indices into them or -1. Methods that add or remove items change both vectors and
 * then recompute the scrolled size. A click on an item or a movement key changes the selection and
 * ends in SendSelected, which posts the current item's file name; selection changes made through
 * SelectFileName or RemoveItems post nothing.
 */
#include "ui/ThumbnailView.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

wxDEFINE_EVENT(qvEVT_THUMB_SELECTED, wxCommandEvent);

namespace {

constexpr int kGap = 8;
constexpr int kCaptionHeight = 20;
// A cell is 16 pixels wider than the thumbnail (8 on each side) and 36 taller, as the 20 for the
// caption are added.
constexpr int kCellWidth = ThumbnailView::kThumbWidth + 2 * kGap;
constexpr int kCellHeight = ThumbnailView::kThumbHeight + kCaptionHeight + 2 * kGap;

wxImage MakeThumbnail(const wxImage& image) {
  // An unusable picture gives an empty image. OnPaint skips it, but the item keeps its cell and
  // caption.
  if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return wxImage();
  // The smaller ratio lets the whole picture fit in its proportions: with 0.05 for the width and
  // 0.04 for the height, 0.04 is used.
  const double scale = std::min(static_cast<double>(ThumbnailView::kThumbWidth) / image.GetWidth(),
                                static_cast<double>(ThumbnailView::kThumbHeight) / image.GetHeight());
  // A long, thin picture can come down to 0 pixels on one side (10 pixels at 0.01), and Scale
  // needs at least 1.
  const int w = std::max(1, static_cast<int>(image.GetWidth() * scale));
  const int h = std::max(1, static_cast<int>(image.GetHeight() * scale));
  // Small fixtures grow with sharp pixels; photos shrink smoothly.
  return image.Scale(w, h, scale >= 1.0 ? wxIMAGE_QUALITY_NEAREST : wxIMAGE_QUALITY_BOX_AVERAGE);
}

}  // namespace

ThumbnailView::ThumbnailView(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxScrolledWindow(parent, id, pos, size, wxVSCROLL | wxWANTS_CHARS | wxBORDER_NONE,
                       "thumbnails") {
  // The buffered paint DC in OnPaint requires this style. The system then erases nothing, so
  // OnPaint has to clear the whole area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetScrollRate(0, 20);
  Bind(wxEVT_PAINT, &ThumbnailView::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &ThumbnailView::OnLeftDown, this);
  Bind(wxEVT_KEY_DOWN, &ThumbnailView::OnKeyDown, this);
  Bind(wxEVT_SIZE, &ThumbnailView::OnSize, this);
}

void ThumbnailView::Clear() {
  m_items.clear();
  m_selected.clear();
  m_current = m_anchor = -1;
  UpdateVirtualSize();
  Refresh();
}

int ThumbnailView::Append(const wxImage& image, const wxString& caption, const wxString& fileName) {
  m_items.push_back({MakeThumbnail(image), caption, fileName});
  m_selected.push_back(false);
  UpdateVirtualSize();
  Refresh();
  return GetCount() - 1;
}

// The comparison is exact, including case. Append accepts a name twice, and then the first item is
// the one found.
int ThumbnailView::FindByFileName(const wxString& fileName) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_items[i].fileName == fileName) return i;
  return -1;
}

bool ThumbnailView::SelectFileName(const wxString& fileName) {
  const int index = FindByFileName(fileName);
  if (index < 0) return false;
  SetCurrent(index, false);
  return true;
}

bool ThumbnailView::SetItemImage(const wxString& fileName, const wxImage& image) {
  const int index = FindByFileName(fileName);
  if (index < 0) return false;
  m_items[index].image = MakeThumbnail(image);
  Refresh();
  return true;
}

void ThumbnailView::RemoveItems(const wxArrayInt& indices) {
  // Indices out of range are dropped and repeats merged: 3, 1, 3, 9 on five items becomes 1, 3.
  std::vector<int> doomed;
  for (int i : indices)
    if (i >= 0 && i < GetCount()) doomed.push_back(i);
  if (doomed.empty()) return;
  std::sort(doomed.begin(), doomed.end());
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  const int first = doomed.front();
  // Erasing from the back keeps the remaining indices valid: item 3 goes before item 1.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    m_items.erase(m_items.begin() + *it);
    m_selected.erase(m_selected.begin() + *it);
  }
  std::fill(m_selected.begin(), m_selected.end(), false);
  m_current = m_anchor = -1;
  if (!m_items.empty()) {
    // The item that moved into the first gap is selected, or the last one if the gap was at the
    // end. Removing 1 and 3 of five leaves three items and selects index 1.
    m_current = m_anchor = std::min(first, GetCount() - 1);
    m_selected[m_current] = true;
  }
  UpdateVirtualSize();
  Refresh();
}

// The pointer leads into m_items, so adding, removing or clearing items can make it invalid.
const ThumbnailItem* ThumbnailView::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? &m_items[index] : nullptr;
}

wxArrayInt ThumbnailView::GetSelection() const {
  wxArrayInt out;
  for (int i = 0; i < GetCount(); ++i)
    if (m_selected[i]) out.Add(i);
  return out;
}

bool ThumbnailView::IsSelected(int index) const {
  return index >= 0 && index < GetCount() && m_selected[index];
}

int ThumbnailView::Columns() const {
  // At least one column even in a window narrower than a cell, because other methods divide by
  // this number.
  return std::max(1, GetClientSize().GetWidth() / kCellWidth);
}

// The position is in unscrolled coordinates: with 3 columns, index 5 is column 2 of row 1.
wxRect ThumbnailView::GetItemRect(int index) const {
  const int columns = Columns();
  return wxRect((index % columns) * kCellWidth, (index / columns) * kCellHeight, kCellWidth,
                kCellHeight);
}

int ThumbnailView::HitTest(const wxPoint& clientPoint) const {
  const wxPoint p = CalcUnscrolledPosition(clientPoint);
  const int column = p.x / kCellWidth;
  // Space to the right of the last column would otherwise hit the next row: with 3 columns, column
  // 3 of row 0 would give index 3. Negative positions are tested apart because division rounds
  // them towards 0.
  if (p.x < 0 || p.y < 0 || column >= Columns()) return -1;
  const int index = (p.y / kCellHeight) * Columns() + column;
  return index < GetCount() ? index : -1;
}

void ThumbnailView::UpdateVirtualSize() {
  // Rounded up, so a part-filled row counts: 7 items in 3 columns give 3 rows, and no items give
  // 0.
  const int rows = (GetCount() + Columns() - 1) / Columns();
  SetVirtualSize(Columns() * kCellWidth, rows * kCellHeight);
}

void ThumbnailView::SendSelected() {
  wxCommandEvent event(qvEVT_THUMB_SELECTED, GetId());
  event.SetEventObject(this);
  // This is the current item even when a control-click has just deselected it.
  const ThumbnailItem* item = GetItem(m_current);
  event.SetString(item ? item->fileName : wxString());
  wxPostEvent(GetEventHandler(), event);
}

// Extending keeps the anchor and rebuilds the range from it: with anchor 2, going to 5 selects 2
// to 5, and then going to 0 selects 0 to 2. Without an anchor it acts as a plain selection.
void ThumbnailView::SetCurrent(int index, bool extend) {
  if (index < 0 || index >= GetCount()) return;
  if (!extend || m_anchor < 0) {
    std::fill(m_selected.begin(), m_selected.end(), false);
    m_selected[index] = true;
    m_anchor = index;
  } else {
    std::fill(m_selected.begin(), m_selected.end(), false);
    for (int i = std::min(m_anchor, index); i <= std::max(m_anchor, index); ++i) m_selected[i] = true;
  }
  m_current = index;
  // Keep the current item in view.
  const wxRect cell = GetItemRect(index);
  int unitX = 0, unitY = 0;
  GetScrollPixelsPerUnit(&unitX, &unitY);
  const wxPoint top = CalcUnscrolledPosition(wxPoint(0, 0));
  // Scroll counts in units of 20 pixels. Going up rounds down, so the cell's top shows. Going down
  // adds one unit so the bottom is not cut off: bottom 155 in a window 100 high gives 55 / 20 + 1
  // = 3 units.
  if (unitY > 0) {
    if (cell.y < top.y) Scroll(-1, cell.y / unitY);
    else if (cell.GetBottom() > top.y + GetClientSize().y)
      Scroll(-1, (cell.GetBottom() - GetClientSize().y) / unitY + 1);
  }
  Refresh();
}

void ThumbnailView::ClickItem(int index, bool control, bool shift) {
  if (index < 0 || index >= GetCount()) return;
  if (control) {
    m_selected[index] = !m_selected[index];
    // The anchor moves along, so a later shift-click extends from this item.
    m_current = m_anchor = index;
    Refresh();
  } else {
    SetCurrent(index, shift);
  }
  SendSelected();
}

void ThumbnailView::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  // A click on empty space gives -1, which ClickItem ignores, so the selection stays.
  ClickItem(HitTest(event.GetPosition()), event.ControlDown(), event.ShiftDown());
}

void ThumbnailView::OnKeyDown(wxKeyEvent& event) {
  if (GetCount() == 0) {
    event.Skip();
    return;
  }
  const int columns = Columns();
  int next = m_current < 0 ? 0 : m_current;
  switch (event.GetKeyCode()) {
    case WXK_LEFT: next -= 1; break;
    case WXK_RIGHT: next += 1; break;
    case WXK_UP: next -= columns; break;
    case WXK_DOWN: next += columns; break;
    case WXK_HOME: next = 0; break;
    case WXK_END: next = GetCount() - 1; break;
    default:
      event.Skip();  // Tab moves on to the next control
      return;
  }
  // A step past either end stops at the first or last item: with 7 items in 3 columns, Down from 5
  // gives 8, which becomes 6.
  next = std::max(0, std::min(GetCount() - 1, next));
  SetCurrent(next, event.ShiftDown());
  SendSelected();
}

void ThumbnailView::OnSize(wxSizeEvent& event) {
  // A new width can change the number of columns, and with it the rows and the scrolled height.
  UpdateVirtualSize();
  Refresh();
  event.Skip();
}

void ThumbnailView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  // Shifts the origin by the scroll position, so the unscrolled cell rectangles can be drawn as
  // they are.
  DoPrepareDC(dc);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  for (int i = 0; i < GetCount(); ++i) {
    const ThumbnailItem& item = m_items[i];
    // Taking 4 pixels off each side leaves 8 between neighbouring highlights; the picture starts
    // another 4 further in.
    const wxRect cell = GetItemRect(i).Deflate(kGap / 2);
    if (m_selected[i]) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(highlight));
      dc.DrawRectangle(cell);
    }
    if (i == m_current && HasFocus()) {
      dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(cell);
    }
    const wxRect pictureArea(cell.x + kGap / 2, cell.y + kGap / 2, kThumbWidth, kThumbHeight);
    if (item.image.IsOk()) {
      const wxBitmap bitmap(item.image);
      dc.DrawBitmap(bitmap, pictureArea.x + (kThumbWidth - bitmap.GetWidth()) / 2,
                    pictureArea.y + (kThumbHeight - bitmap.GetHeight()) / 2, true);
    }
    dc.SetTextForeground(m_selected[i] ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : *wxWHITE);
    wxString caption = item.caption;
    // Each pass drops four characters and adds three dots, so the text gets one shorter:
    // holiday1.jpg becomes holiday1... and then holiday... until it fits. The length test ends the
    // loop at the bare dots.
    const int room = cell.width - 4;
    while (caption.length() > 3 && dc.GetTextExtent(caption).x > room)
      caption = caption.Left(caption.length() - 4) + "...";
    const wxSize extent = dc.GetTextExtent(caption);
    dc.DrawText(caption, cell.x + (cell.width - extent.x) / 2, pictureArea.GetBottom() + 4);
  }
}
