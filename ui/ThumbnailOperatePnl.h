// The button row above the thumbnails: add, remove, rotate clockwise and counter-clockwise.
// Each press goes to the page as a wxThumbOperateEvent.
#pragma once

#include <wx/panel.h>

class ThumbnailOperatePnl : public wxPanel {
 public:
  enum { ID_ADD = 2721, ID_REMOVE = 2722, ID_ROTATE_CCW = 2724, ID_ROTATE_CW = 2725 };

  ThumbnailOperatePnl() = default;
  ThumbnailOperatePnl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);

  // The operation a button stands for, -1 for none.
  static int OperationOf(int buttonId);

 private:
  void CreateControls();
  void OnButton(wxCommandEvent& event);

  wxDECLARE_DYNAMIC_CLASS(ThumbnailOperatePnl);
};
