/*
 * Lists the parameter sets of one folder and lets the user rename or delete them, or pick one and
 * leave with its name. Create builds the controls for the mode and then loads the folder. A list
 * row number is also the index into m_sets and m_paths, so a change to the rows must be made in
 * the vectors too. List events keep m_selectedRow current; deleting and stitching act on that row,
 * while a rename acts on the row whose label was edited. The files to change are found from the
 * folder and the row's text, not from m_paths.
 */
#include "ui/StitchingParametersManageDlg.h"

#include <system_error>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "shell/AppPaths.h"
#include "settings/StitchParamStore.h"

namespace fs = std::filesystem;

wxIMPLEMENT_DYNAMIC_CLASS(StitchingParametersManageDlg, wxDialog);

namespace {
const wxString kCaption = "Quillmere Velmora";
// The characters Windows does not allow in file names; the label editor refuses them as they are
// typed.
const wxString kExcluded = "*?\\/:\"<>|";
}  // namespace

StitchingParametersManageDlg::StitchingParametersManageDlg(wxWindow* parent, int mode,
                                                           wxWindowID id,
                                                           const wxString& caption,
                                                           const wxPoint& pos,
                                                           const wxSize& size, long style) {
  Create(parent, mode, id, caption, pos, size, style);
}

bool StitchingParametersManageDlg::Create(wxWindow* parent, int mode, wxWindowID id,
                                          const wxString& caption, const wxPoint& pos,
                                          const wxSize& size, long style) {
  // Command events that nothing here handles stop at the dialog instead of going on to the
  // parent's handlers.
  SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  if (!wxDialog::Create(parent, id, caption, pos, size, style, "dialog")) return false;
  // The order matters: SetSizeHints needs the sizer and Reload needs the list, and both are made
  // here.
  CreateControls(mode);
  GetSizer()->SetSizeHints(this);
  Centre(wxBOTH);
  Reload(AppPaths::StitchParamDir());
  return true;
}

void StitchingParametersManageDlg::CreateControls(int mode) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  SetSizer(box);
  // The delete button exists only in manage mode, the name field and stitch button only otherwise.
  // The pointers of the absent controls stay null, which is why the selection and rename code
  // tests them before use.
  if (mode == kManage) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    box->Add(row, 0, wxEXPAND | wxALL, 5);
    m_deleteButton = new wxButton(this, ID_DELETE, _("Delete"));
    row->Add(m_deleteButton, 1, wxEXPAND | wxALL, 5);
  }
  auto* listRow = new wxBoxSizer(wxHORIZONTAL);
  box->Add(listRow, 1, wxEXPAND | wxALL, 5);
  m_list = new wxListCtrl(this, ID_LIST, wxDefaultPosition, wxSize(400, 300),
                          wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS | wxLC_HRULES |
                              wxLC_VRULES);
  m_list->InsertColumn(0, _("Parameter Name"), wxLIST_FORMAT_CENTRE, 120);
  listRow->Add(m_list, 1, wxEXPAND | wxALL, 5);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  if (mode == kManage) {
    box->Add(bottom, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    bottom->Add(new wxButton(this, wxID_OK, _("OK")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    bottom->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, 5);
  } else {
    box->Add(bottom, 0, wxEXPAND | wxALL, 5);
    bottom->Add(new wxStaticText(this, wxID_STATIC, _("Parameter Name:")), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_nameField = new wxTextCtrl(this, wxID_ANY);
    bottom->Add(m_nameField, 1, wxALL, 5);
    m_stitchButton = new wxButton(this, ID_STITCH, _("Stitch"));
    bottom->Add(m_stitchButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  }

  Bind(wxEVT_BUTTON, &StitchingParametersManageDlg::OnDeleteButton, this, ID_DELETE);
  Bind(wxEVT_BUTTON, &StitchingParametersManageDlg::OnStitchButton, this, ID_STITCH);
  Bind(wxEVT_LIST_ITEM_SELECTED, &StitchingParametersManageDlg::OnListItemSelected, this, ID_LIST);
  Bind(wxEVT_LIST_ITEM_DESELECTED, &StitchingParametersManageDlg::OnListItemDeselected, this,
       ID_LIST);
  Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, &StitchingParametersManageDlg::OnBeginLabelEdit, this,
       ID_LIST);
  Bind(wxEVT_LIST_END_LABEL_EDIT, &StitchingParametersManageDlg::OnEndLabelEdit, this, ID_LIST);
}

void StitchingParametersManageDlg::Reload(const fs::path& folder) {
  m_folder = folder;
  ParameterSets sets = LoadParameterSets(folder);
  // Both vectors must keep the same order and length, as DeleteSelected erases one index from
  // both.
  m_sets = std::move(sets.sets);
  m_paths = std::move(sets.names);
  FillList();
}

void StitchingParametersManageDlg::FillList() {
  m_list->DeleteAllItems();
  m_selectedRow = -1;  // the buttons stay as they are: they start enabled
  long row = 0;
  // A row shows the file's stem, so a path ending in beach.dat would show as beach.
  // ParameterSetPath later turns that text back into a file path.
  for (const std::string& path : m_paths)
    m_list->InsertItem(row++, wxString::FromUTF8(fs::path(path).stem().string()));
}

void StitchingParametersManageDlg::ApplySelection(long row) {
  m_selectedRow = row;
  if (m_deleteButton) m_deleteButton->Enable(true);
  if (m_stitchButton) m_stitchButton->Enable(true);
  if (m_nameField) m_nameField->SetValue(m_list->GetItemText(row));
}

void StitchingParametersManageDlg::ClearSelection() {
  m_selectedRow = -1;
  if (m_deleteButton) m_deleteButton->Enable(false);
  if (m_stitchButton) m_stitchButton->Enable(false);
  if (m_nameField) m_nameField->Clear();
}

// Folder and extension are stripped first, so sets/beach.dat looks for the row beach. Case is
// ignored and the first match wins; without a match the selection stays as it was.
void StitchingParametersManageDlg::SelectByName(const wxString& pathOrName) {
  const wxString name = wxFileName(pathOrName).GetName();
  for (long row = 0; row < m_list->GetItemCount(); ++row) {
    if (m_list->GetItemText(row).CmpNoCase(name) != 0) continue;
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(row);
    // Recorded directly as well, so m_selectedRow is right on return whether or not the list has
    // sent its own event.
    ApplySelection(row);
    return;
  }
}

void StitchingParametersManageDlg::OnListItemSelected(wxListEvent& event) {
  ApplySelection(event.GetIndex());
}

void StitchingParametersManageDlg::OnListItemDeselected(wxListEvent& event) {
  // A deselect event for the old row can come after the new row was recorded. With row 2 selected,
  // a deselect of row 1 must not clear the name field and buttons.
  if (event.GetIndex() == m_selectedRow) ClearSelection();
}

void StitchingParametersManageDlg::OnBeginLabelEdit(wxListEvent& event) {
  event.Allow();
  // The edit field exists only once this event is handled.
  CallAfter([this] {
    if (wxTextCtrl* edit = m_list->GetEditControl()) {
      wxTextValidator validator(wxFILTER_EXCLUDE_CHAR_LIST);
      validator.SetCharExcludes(kExcluded);
      edit->SetValidator(validator);
    }
  });
}

// Checks the name, moves the file, then updates the path and the name field. The row's text is not
// set here: after a label edit the list takes the new text itself unless OnEndLabelEdit vetoes it.
bool StitchingParametersManageDlg::RenameRow(long row, const wxString& newName) {
  if (row < 0 || row >= m_list->GetItemCount() || newName.empty()) return false;
  const std::string name = newName.ToStdString(wxConvUTF8);
  // A pasted name passes the key filter: it is checked here.
  if (!IsValidParameterSetName(name)) {
    wxMessageBox(_("#0203005 the parameter name is not valid: it may not be empty, start with a "
                   "dot or hold any of * ? \\ / : \" < > |."),
                 kCaption, wxOK | wxICON_WARNING, this);
    return false;
  }
  const fs::path target = ParameterSetPath(m_folder, name);
  std::error_code error;
  // Entering the row's present name ends here too, since its own file is found. If the check
  // itself fails, exists gives false and the hard link below decides.
  if (fs::exists(target, error)) {
    wxMessageBox(_("#0203005 the parameter name has already exist."), kCaption,
                 wxOK | wxICON_WARNING, this);
    return false;
  }
  // The row still holds its old text until the edit is accepted, and that text leads to the source
  // file.
  const std::string oldName = m_list->GetItemText(row).ToStdString(wxConvUTF8);
  fs::path source;
  try {
    source = ParameterSetPath(m_folder, oldName);
  } catch (const std::invalid_argument&) {
    return false;
  }
  // A hard link fails when the target appeared meanwhile: a rename never replaces a file.
  fs::create_hard_link(source, target, error);
  // The file has two names for a moment. If the old one cannot be removed, the new one is taken
  // away again, so the set does not appear twice.
  if (!error) {
    fs::remove(source, error);
    if (error) fs::remove(target, error);
  }
  // A successful undo clears error, so the missing target is then the only sign that the rename
  // failed.
  if (error || !fs::exists(target)) {
    wxLogMessage("renaming %s failed: %s", source.string(), error.message());
    wxMessageBox(_("#0203005 the parameter could not be renamed."), kCaption,
                 wxOK | wxICON_ERROR, this);
    return false;
  }
  // The row keeps its place, so only the path at this index changes.
  if (static_cast<std::size_t>(row) < m_paths.size()) m_paths[row] = target.string();
  if (row == m_selectedRow && m_nameField) m_nameField->SetValue(newName);
  return true;
}

void StitchingParametersManageDlg::OnEndLabelEdit(wxListEvent& event) {
  // Without an edit there is nothing to rename. The veto below puts the old label back, so the row
  // keeps showing the name its file has.
  if (event.IsEditCancelled()) return;
  // The row that was edited, which need not be the selected one.
  if (!RenameRow(event.GetIndex(), event.GetLabel())) event.Veto();
}

bool StitchingParametersManageDlg::DeleteSelected() {
  // Right after FillList the button is enabled while m_selectedRow is -1; such a press ends here
  // without a message.
  if (m_selectedRow < 0 || m_selectedRow >= m_list->GetItemCount()) return false;
  if (wxMessageBox(_("#0203005 Are you sure to delete this parameter? "), kCaption,
                   wxOK | wxCANCEL | wxICON_ERROR, this) != wxOK)
    return false;
  // A copy, because DeleteItem can raise list events that change m_selectedRow before the vectors
  // are erased.
  const long row = m_selectedRow;
  std::error_code error;
  bool removed = false;
  try {
    // remove gives false for a missing file as well as for an error, so a set already gone from
    // the disk is reported as not deleted and its row stays.
    removed = fs::remove(ParameterSetPath(m_folder, m_list->GetItemText(row).ToStdString(
                                                        wxConvUTF8)),
                         error);
  } catch (const std::invalid_argument&) {
    removed = false;
  }
  if (!removed) {
    wxMessageBox(_("#0203005 the parameter could not be deleted."), kCaption,
                 wxOK | wxICON_ERROR, this);
    return false;
  }
  m_list->DeleteItem(row);
  // The same index leaves both vectors, so the later rows still match: once row 1 is gone, the
  // former row 2 is index 1 everywhere.
  if (static_cast<std::size_t>(row) < m_paths.size()) {
    m_paths.erase(m_paths.begin() + row);
    m_sets.erase(m_sets.begin() + row);
  }
  // Index -1 addresses all rows. The list may have moved the selection to a neighbour, and none
  // may stay marked when ClearSelection records -1.
  m_list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  ClearSelection();
  return true;
}

void StitchingParametersManageDlg::OnDeleteButton(wxCommandEvent&) { DeleteSelected(); }

void StitchingParametersManageDlg::OnStitchButton(wxCommandEvent&) {
  if (m_selectedRow >= 0 && m_selectedRow < m_list->GetItemCount()) {
    // Stored before the dialog ends, so that GetSelectedName has the answer once ShowModal
    // returns.
    m_chosenName = m_list->GetItemText(m_selectedRow);
    // EndModal may be called only while the dialog runs modally; otherwise just the return code is
    // set and the window stays open.
    if (IsModal())
      EndModal(wxID_OK);
    else
      SetReturnCode(wxID_OK);
    return;
  }
  wxMessageBox(_("#0203005 no parameter is selected? "), kCaption, wxOK | wxICON_ERROR, this);
  // An earlier choice must not remain readable after a press that chose nothing.
  m_chosenName.clear();
}
