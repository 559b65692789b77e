/*
 * Draws a combo box's items and steps through them from the keyboard and the wheel. Input handlers
 * call SelectNext or SelectPrevious, which clamp the target to the list and pass it to
 * SelectAndSend, where the selection changes and listeners are told. For painting, LayoutItem
 * works out positions from the item's text and the two parallel lists of values and counts, and
 * OnDrawItem puts that layout on the device context.
 */
#include "ui/CPImagesComboBox.h"

#include <wx/dc.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(CPImagesComboBox, wxOwnerDrawnComboBox);

wxBEGIN_EVENT_TABLE(CPImagesComboBox, wxOwnerDrawnComboBox)
  EVT_MOUSEWHEEL(CPImagesComboBox::OnMouseWheel)
  EVT_KEY_DOWN(CPImagesComboBox::OnKeyDown)
wxEND_EVENT_TABLE()

namespace {
const wxColour kBarColour(246, 246, 0);
}

// The lists may differ in length, since GetItemValue checks an index against both. The repaint is
// needed because the closed control shows the selected item's bar too.
void CPImagesComboBox::SetItemValues(const std::vector<double>& values,
                                     const std::vector<int>& counts) {
  m_values = values;
  m_counts = counts;
  Refresh();
}

double CPImagesComboBox::GetItemValue(int item) const {
  if (item < 0) return -1;
  const auto k = static_cast<std::size_t>(item);
  // A value without its count would show a number that was never given.
  if (k >= m_values.size() || k >= m_counts.size()) return -1;
  return m_values[k];
}

void CPImagesComboBox::SelectNext(int n) {
  const int count = static_cast<int>(GetCount());
  if (count == 0) return;
  // With nothing selected GetSelection() is -1, so a step of 1 lands on item 0 and a step of the
  // whole count lands on the last item.
  SelectAndSend(std::min(count - 1, GetSelection() + n));
}

void CPImagesComboBox::SelectPrevious(int n) {
  if (GetCount() == 0) return;
  SelectAndSend(std::max(0, GetSelection() - n));
}

void CPImagesComboBox::SelectAndSend(int target) {
  // A step that is clamped back onto the current item, such as Down on the last one, sends no
  // event.
  if (target == GetSelection()) return;
  SetSelection(target);
  // Repaints at once, so the new item is visible before a slow event handler runs.
  Update();
  SendSelectionEvent();
}

void CPImagesComboBox::SendSelectionEvent() {
  // SetSelection raises no event itself, so listeners hear of the change only through this one.
  wxCommandEvent event(wxEVT_COMBOBOX, GetId());
  event.SetEventObject(this);
  event.SetInt(GetSelection());
  GetEventHandler()->ProcessEvent(event);
}

void CPImagesComboBox::OnMouseWheel(wxMouseEvent& event) {
  if (IsPopupShown()) {
    event.Skip();
    return;
  }
  if (event.GetWheelRotation() < 0)
    SelectNext(1);
  else
    SelectPrevious(1);
}

void CPImagesComboBox::OnKeyDown(wxKeyEvent& event) {
  // An open popup list handles its own keys.
  if (IsPopupShown()) {
    event.Skip();
    return;
  }
  const int all = static_cast<int>(GetCount());
  switch (event.GetKeyCode()) {
    case WXK_SPACE:
      Popup();
      break;
    case WXK_END:
    case WXK_NUMPAD_END:
      SelectNext(all);
      break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      SelectPrevious(all);
      break;
    case WXK_LEFT:
    case WXK_UP:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_UP:
      SelectPrevious(1);
      break;
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_DOWN:
      SelectNext(1);
      break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      SelectPrevious(5);
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      SelectNext(5);
      break;
    default:
      // Unhandled keys must travel on, or Tab and shortcuts would stop working here.
      event.Skip();
  }
}

CPImagesComboBox::ItemLayout CPImagesComboBox::LayoutItem(const wxDC& dc, const wxRect& rect,
                                                          int item) const {
  ItemLayout out;
  if (item < 0 || static_cast<unsigned>(item) >= GetCount()) return out;
  const int textY = rect.y + (rect.height - dc.GetCharHeight()) / 2;
  out.label = GetString(static_cast<unsigned>(item));
  const int maxWidth = static_cast<int>(rect.width * 0.73 - 3);
  const double value = GetItemValue(item);
  const bool hasValue = value > -1;
  int suffixWidth = 0;
  if (hasValue) {
    // The index is in range: GetItemValue gives more than -1 only when both lists hold the item.
    out.suffix = wxString::Format(" %d", m_counts[static_cast<std::size_t>(item)]);
    suffixWidth = dc.GetTextExtent(out.suffix).x;
  }
  int labelWidth = dc.GetTextExtent(out.label).x;
  if (labelWidth + suffixWidth > maxWidth) {
    const int ellipsisWidth = dc.GetTextExtent("...").x;
    out.ellipsis = true;
    // The text is already too wide, so one character goes before the first test; at least one is
    // kept.
    do {
      out.label.RemoveLast();
      labelWidth = dc.GetTextExtent(out.label).x;
    } while (out.label.length() > 1 && labelWidth + suffixWidth + ellipsisWidth > maxWidth);
    out.ellipsisPos = wxPoint(rect.x + labelWidth + 3, textY);
  }
  out.labelPos = wxPoint(rect.x + 3, textY);
  if (hasValue) {
    const double v = std::min(value, 10.0);
    const int barWidth = rect.width / 5;
    out.hasBar = true;
    // Lower values give longer bars: with a width of 200 the bar is 40 long, and 2.5 fills 30.
    // Values of 10 or more keep a 5 pixel stub.
    out.barFill = std::max(5, static_cast<int>(barWidth * (1 - v / 10)));
    out.bar = wxRect(static_cast<int>(rect.x + rect.width * 0.75), rect.y + rect.height / 6 + 1,
                     barWidth, 2 * rect.height / 3);
    out.suffixPos = wxPoint(static_cast<int>(rect.x - suffixWidth - 3 + rect.width * 0.75), textY);
  }
  return out;
}

void CPImagesComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int) const {
  if (item == wxNOT_FOUND) return;
  const ItemLayout layout = LayoutItem(dc, rect, item);
  dc.DrawText(layout.label, layout.labelPos);
  if (layout.ellipsis) dc.DrawText("...", layout.ellipsisPos);
  if (!layout.hasBar) return;
  // The caller's pen and brush are put back after the bar is drawn.
  const wxPen oldPen = dc.GetPen();
  const wxBrush oldBrush = dc.GetBrush();
  dc.SetPen(wxPen(kBarColour, 1, wxPENSTYLE_SOLID));
  dc.SetBrush(wxBrush(kBarColour, wxBRUSHSTYLE_SOLID));
  dc.DrawRectangle(layout.bar.x, layout.bar.y, layout.barFill, layout.bar.height);
  dc.SetPen(wxPen(dc.GetTextForeground(), 1, wxPENSTYLE_SOLID));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(layout.bar);
  dc.SetPen(oldPen);
  dc.SetBrush(oldBrush);
  dc.DrawText(layout.suffix, layout.suffixPos);
}
