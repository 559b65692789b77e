// Asks which kind of lens took the photos when lens detection cannot tell from the photo, and
// hands back the chosen image type with default fields of view for it.
#pragma once

#include <wx/dialog.h>

class wxStaticText;
class wxWindow;

class ImageTypeDlg : public wxDialog {
 public:
  static constexpr long kStyle =
      wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL;

  ImageTypeDlg() = default;
  ImageTypeDlg(wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(150, -1),
               long style = kStyle);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& title,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(150, -1),
              long style = kStyle);
  ~ImageTypeDlg() override = default;

  void GetResult(int& type, double& hfov, double& vfov) const;

  // Selects the kind proposed (0, 2, 3 or 5); any other code keeps the selection.
  void SetImageType(int type);

  // Why the photos could not tell their lens: the first line, above the question.
  void SetReason(const wxString& reason);
  wxString GetReason() const;

  // The lens detector's question: shows the dialog modally with the reason and the kind the
  // photo suggests (type) selected; true when answered with OK.
  static bool Ask(wxWindow* parent, const wxString& reason, int& type, double& hfov,
                  double& vfov);

 private:
  void CreateControls();
  void OnOK(wxCommandEvent& event);
  void OnTypeRadio(wxCommandEvent& event);

  int m_imageType = 3;
  double m_hfov = 0.0;
  double m_vfov = 0.0;
  wxStaticText* m_reason = nullptr;
  wxString m_reasonText;  // as given, without the line breaks of its wrapping

  wxDECLARE_DYNAMIC_CLASS(ImageTypeDlg);
  wxDECLARE_EVENT_TABLE();
};
