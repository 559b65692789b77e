// Keeps a numeric text field numeric: a key filter (digits, editing and moving keys, one
// decimal point from the keypad; anything else beeps) and, when the field loses the focus,
// the same text-enter event as the Enter key, so leaving a field confirms it.
#pragma once

#include <functional>

#include <wx/event.h>
#include <wx/string.h>

class wxTextCtrl;

class DigitValidator {
 public:
  // Connects both handlers to the field; the receiver processes the text-enter event.
  static void Connect(wxTextCtrl* field, wxEvtHandler* receiver);
  // Runs confirm whenever the field loses the focus (Tab, a click elsewhere, another window).
  static void ConfirmOnLeave(wxTextCtrl* field, std::function<void()> confirm);

  // Whether a key of a char event passes to a field holding the given text.
  static bool AcceptsKey(int keyCode, const wxString& text);

  static void OnChar(wxKeyEvent& event, const wxTextCtrl& field);
  // The text-enter event of the field, processed by receiver.
  static void SendEnter(wxTextCtrl& field, wxEvtHandler& receiver);
};
