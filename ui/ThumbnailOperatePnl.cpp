/*
 * Builds a row of four picture buttons and turns their presses into operation events for the
 * parent window. A press travels from the button to the panel, where OnButton translates its id
 * with OperationOf and posts the result to the parent. The panel carries out no operation itself
 * and does not know which thumbnails are selected.
 */
#include "ui/ThumbnailOperatePnl.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "shell/events/wxThumbOperateEvent.h"
#include "embedded/rotate_ccw_disabled_png.h"
#include "embedded/rotate_ccw_png.h"
#include "embedded/rotate_cw_disabled_png.h"
#include "embedded/rotate_cw_png.h"
#include "embedded/thumb_add_disabled_png.h"
#include "embedded/thumb_add_png.h"
#include "embedded/thumb_remove_disabled_png.h"
#include "embedded/thumb_remove_png.h"
#include "ui/EmbeddedImage.h"
#include "ui/FlatBitmapButton.h"

wxIMPLEMENT_DYNAMIC_CLASS(ThumbnailOperatePnl, wxPanel);

ThumbnailOperatePnl::ThumbnailOperatePnl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size, long style) {
  Create(parent, id, pos, size, style);
}

bool ThumbnailOperatePnl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style) {
  if (!wxPanel::Create(parent, id, pos, size, style, "panel")) return false;
  CreateControls();
  // Button events climb from child to parent, so one handler on the panel serves all four. A new
  // button needs its id in this list and a case in OperationOf.
  for (int button : {ID_ADD, ID_REMOVE, ID_ROTATE_CCW, ID_ROTATE_CW})
    Bind(wxEVT_BUTTON, &ThumbnailOperatePnl::OnButton, this, button);
  return true;
}

void ThumbnailOperatePnl::CreateControls() {
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
  // Capturing by reference is fine here because the lambda is not used after this method returns.
  // The panel owns the buttons as its children; the sizer only places them.
  auto add = [&](int id, const wxBitmap& normal, const wxBitmap& disabled, const wxString& tip) {
    auto* button = new FlatBitmapButton(this, id, normal, disabled);
    button->SetToolTip(tip);
    row->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  };
  add(ID_ADD, VELMORA_EMBEDDED_BITMAP(thumb_add_png), VELMORA_EMBEDDED_BITMAP(thumb_add_disabled_png),
      _("Add images"));
  add(ID_REMOVE, VELMORA_EMBEDDED_BITMAP(thumb_remove_png),
      VELMORA_EMBEDDED_BITMAP(thumb_remove_disabled_png), _("Remove the select images"));
  row->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
           wxEXPAND | wxALL, 5);
  add(ID_ROTATE_CW, VELMORA_EMBEDDED_BITMAP(rotate_cw_png),
      VELMORA_EMBEDDED_BITMAP(rotate_cw_disabled_png),
      _("Rotated the select images 90 degrees clockwise"));
  add(ID_ROTATE_CCW, VELMORA_EMBEDDED_BITMAP(rotate_ccw_png),
      VELMORA_EMBEDDED_BITMAP(rotate_ccw_disabled_png),
      _("Rotated the select images 90 degrees counterclockwise"));
  SetSizer(column);
}

// Button ids and operation codes are separate sets of numbers, and this is where they are matched.
int ThumbnailOperatePnl::OperationOf(int buttonId) {
  switch (buttonId) {
    case ID_ADD: return THUMB_OP_ADD;
    case ID_REMOVE: return THUMB_OP_REMOVE;
    case ID_ROTATE_CCW: return THUMB_OP_ROTATE_CCW;
    case ID_ROTATE_CW: return THUMB_OP_ROTATE_CW;
    default: return -1;
  }
}

void ThumbnailOperatePnl::OnButton(wxCommandEvent& event) {
  wxThumbOperateEvent operate(event.GetId(), OperationOf(event.GetId()));
  operate.SetEventObject(this);
  // wxPostEvent queues a copy, so the local event may go out of scope, and the parent acts only
  // after the click has been dealt with.
  if (GetParent()) wxPostEvent(GetParent()->GetEventHandler(), operate);
}
