/*
 * Filters typed keys and turns a loss of focus into a text-enter event. The two paths are
 * separate: OnChar asks AcceptsKey about each key, while ConfirmOnLeave runs a callback that
 * Connect fills with SendEnter.
 */
#include "ui/DigitValidator.h"

#include <wx/textctrl.h>
#include <wx/utils.h>

#include "ui/MenuShortcut.h"

void DigitValidator::Connect(wxTextCtrl* field, wxEvtHandler* receiver) {
  field->Bind(wxEVT_CHAR, [field](wxKeyEvent& event) { OnChar(event, *field); });
  // Both pointers are kept in the handler, so the receiver has to live as long as the field can
  // lose focus.
  ConfirmOnLeave(field, [field, receiver] { SendEnter(*field, *receiver); });
}

void DigitValidator::ConfirmOnLeave(wxTextCtrl* field, std::function<void()> confirm) {
  field->Bind(wxEVT_KILL_FOCUS, [confirm = std::move(confirm)](wxFocusEvent& event) {
    confirm();
    event.Skip();  // the toolkit's own focus handling goes on
  });
}

bool DigitValidator::AcceptsKey(int keyCode, const wxString& text) {
  if (keyCode >= '0' && keyCode <= '9') return true;
  switch (keyCode) {
    case WXK_BACK:
    case WXK_TAB:
    case WXK_RETURN:
    case WXK_DELETE:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
      return true;
    case WXK_NUMPAD_DECIMAL:
      // With "15" in the field the point passes; with "1.5" it is refused.
      return !text.Contains(".");
    default:
      return false;
  }
}

void DigitValidator::OnChar(wxKeyEvent& event, const wxTextCtrl& field) {
  // The menu's shortcuts are not typing: they go on to the menu.
  if (AcceptsKey(event.GetKeyCode(), field.GetValue()) || ui::IsMenuShortcut(event, &field)) {
    event.Skip();
    return;
  }
  wxBell();
}

void DigitValidator::SendEnter(wxTextCtrl& field, wxEvtHandler& receiver) {
  wxCommandEvent enter(wxEVT_TEXT_ENTER, field.GetId());
  enter.SetEventObject(&field);
  enter.SetString(field.GetValue());
  // Runs the receiver's handlers before returning, so the value is confirmed before focus handling
  // goes on.
  receiver.ProcessEvent(enter);
}
