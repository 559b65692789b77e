/*
 * Swaps a frame's status bar for one that takes over its style, name, field count and first text,
 * and appends field 0's changes to a list. The bar and StatusTexts share that list, so it outlives
 * the bar.
 */
#include "tests/gui/harness/StatusTexts.h"

#include <wx/frame.h>
#include <wx/statusbr.h>

namespace gui_test {
namespace {

class RecordingStatusBar : public wxStatusBar {
 public:
  RecordingStatusBar(wxFrame* frame, long style, const wxString& name,
                     std::shared_ptr<std::vector<wxString>> texts)
      : wxStatusBar(frame, wxID_ANY, style, name), m_texts(std::move(texts)) {}

 protected:
  // Every change of a field passes here, whichever road set it.
  void DoUpdateStatusText(int number) override {
    const wxString text = GetStatusText(number);
    // Compares with the last entry alone: A, A, B, A is kept as A, B, A.
    if (number == 0 && (m_texts->empty() || m_texts->back() != text)) m_texts->push_back(text);
    wxStatusBar::DoUpdateStatusText(number);
  }

 private:
  std::shared_ptr<std::vector<wxString>> m_texts;
};

}  // namespace

StatusTexts::StatusTexts(wxFrame* frame) : m_texts(std::make_shared<std::vector<wxString>>()) {
  wxStatusBar* old = frame->GetStatusBar();
  const long style = old ? old->GetWindowStyle() : wxSTB_DEFAULT_STYLE;
  const wxString name = old ? old->GetName() : wxString(wxStatusBarNameStr);
  const wxString text = old ? old->GetStatusText(0) : wxString();
  auto* bar = new RecordingStatusBar(frame, style, name, m_texts);
  if (old) bar->SetFieldsCount(old->GetFieldsCount());
  // Set before the old bar is destroyed, so the frame does not keep pointing at it.
  frame->SetStatusBar(bar);
  if (old) old->Destroy();
  bar->SetStatusText(text, 0);
  // Drops the entry that restoring the old text may have made.
  m_texts->clear();
  frame->SendSizeEvent();
}

}  // namespace gui_test
