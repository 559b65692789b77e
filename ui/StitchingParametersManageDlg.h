// The saved stitch-parameter sets: mode 1 renames and deletes them, mode 2 chooses one to
// stitch with. Rows are renamed by editing their label.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "zeriv_utils/StitchParam.h"

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

class StitchingParametersManageDlg : public wxDialog {
 public:
  enum {
    ID_LIST = 6899,
    ID_DELETE = 6903,
    ID_STITCH = 6904,
  };
  enum Mode { kManage = 1, kChoose = 2 };

  StitchingParametersManageDlg() = default;
  StitchingParametersManageDlg(wxWindow* parent, int mode, wxWindowID id = wxID_ANY,
                               const wxString& caption = "Manage Stitching Parameters",
                               const wxPoint& pos = wxDefaultPosition,
                               const wxSize& size = wxDefaultSize,
                               long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX |
                                            wxTAB_TRAVERSAL);
  bool Create(wxWindow* parent, int mode, wxWindowID id = wxID_ANY,
              const wxString& caption = "Manage Stitching Parameters",
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);

  void Reload(const std::filesystem::path& folder);
  void SelectByName(const wxString& pathOrName);
  const wxString& GetSelectedName() const { return m_chosenName; }

  int GetSelectedRow() const { return m_selectedRow; }
  wxListCtrl* GetList() const { return m_list; }
  wxButton* GetDeleteButton() const { return m_deleteButton; }
  wxButton* GetStitchButton() const { return m_stitchButton; }
  wxTextCtrl* GetNameField() const { return m_nameField; }
  const std::filesystem::path& GetFolder() const { return m_folder; }

  // The end of a label edit of row: renames its set unless the name is taken or not valid.
  // False (the edit refused) when nothing was renamed.
  bool RenameRow(long row, const wxString& newName);
  // Deletes the selected row's set after asking; false when nothing was deleted.
  bool DeleteSelected();

 private:
  void CreateControls(int mode);
  void FillList();
  void ApplySelection(long row);
  void ClearSelection();

  void OnDeleteButton(wxCommandEvent& event);
  void OnStitchButton(wxCommandEvent& event);
  void OnListItemSelected(wxListEvent& event);
  void OnListItemDeselected(wxListEvent& event);
  void OnBeginLabelEdit(wxListEvent& event);
  void OnEndLabelEdit(wxListEvent& event);

  std::vector<StitchParam> m_sets;
  std::vector<std::string> m_paths;
  wxListCtrl* m_list = nullptr;
  wxButton* m_deleteButton = nullptr;
  wxButton* m_stitchButton = nullptr;
  wxTextCtrl* m_nameField = nullptr;
  wxString m_chosenName;
  long m_selectedRow = -1;
  std::filesystem::path m_folder;

  wxDECLARE_DYNAMIC_CLASS(StitchingParametersManageDlg);
};
