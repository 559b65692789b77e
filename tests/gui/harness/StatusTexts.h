// Records every text the frame's status bar is given, in order, so that a test checks what
// the user is shown rather than the text at some moment between two events.
#pragma once

#include <memory>
#include <vector>

#include <wx/string.h>

class wxFrame;

namespace gui_test {

class StatusTexts {
 public:
  // Gives the frame a status bar like its own that records field 0; it keeps the text shown.
  explicit StatusTexts(wxFrame* frame);
  // The texts since then, a repeated text once; it stays readable once the frame has gone.
  std::vector<wxString> shown() const { return *m_texts; }
  wxString last() const { return m_texts->empty() ? wxString() : m_texts->back(); }

 private:
  std::shared_ptr<std::vector<wxString>> m_texts;
};

}  // namespace gui_test
