/*
 * Asks a modal Yes/No question; any way of closing the box other than Yes counts as a refusal.
 */
#include "ui/ReplaceQuestion.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

namespace ui {

bool AskToReplace(wxWindow* parent, const wxString& name) {
  return wxMessageBox(wxString::Format(_("%s already exist,overwrite it?"), name),
                      _("Velmora Software"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                      parent) == wxYES;
}

}  // namespace ui
