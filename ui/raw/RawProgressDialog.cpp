/*
 * Shows a batch's progress in a modal wxProgressDialog, turning a file index and count into a
 * percentage. A cancel is remembered: later Update calls return false without touching the dialog,
 * and Finish does nothing.
 */
#include "ui/raw/RawProgressDialog.h"

#include <wx/intl.h>

namespace {

wxString dotted(const wxString& text) { return text + wxString('.', 46); }

}  // namespace

RawProgressDialog::RawProgressDialog(wxWindow* parent)
    : dialog_(std::make_unique<wxProgressDialog>(
          _("Pano Stitching"), dotted(_("Converting camera RAW files")), 100, parent,
          wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME)) {}

RawProgressDialog::~RawProgressDialog() = default;

bool RawProgressDialog::Update(std::size_t index, std::size_t count, const wxString& fileName) {
  if (cancelled_) return false;
  // An empty name keeps the previous message.
  if (!fileName.empty())
    message_ = dotted(wxString::Format(_("Converting %s (%d of %d)"), fileName,
                                       static_cast<int>(index + 1), static_cast<int>(count)));
  // Index 1 of 4 gives 25; a count of zero is treated as complete.
  int percent = count ? static_cast<int>(index * 100 / count) : 100;
  // 100 hides the dialog: only the end of the last file reaches it.
  if (!dialog_->Update(percent, message_)) cancelled_ = true;
  return !cancelled_;
}

void RawProgressDialog::Finish() {
  if (!cancelled_) dialog_->Update(100);
}
