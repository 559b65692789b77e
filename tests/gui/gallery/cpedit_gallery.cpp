// The "Match Point" page on a grid6 pair with ten points, one of them selected.
#include "tests/gui/cp_editor_fixture.h"
#include "tests/gui/gallery/Gallery.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/MPImageCtrl.h"

#include <wx/listctrl.h>

VELMORA_GALLERY_ENTRY(galleryMatchPoint, "match-point") {
  cp_test::EditorWindow w = cp_test::MakeEditor({"view00", "view01", "view02"});
  gui_test::Pump();
  w.panel->OnImagesLoaded();
  // Views 00 and 01 overlap by about two thirds: a row of points on common features.
  for (int i = 0; i < 10; ++i) {
    const double x = 330 + 45 * i, y = 120 + 38 * i;
    g_lmqData->AddControlPoint(ZerivBase::ControlPoint(0, x, y, 1, x - 310, y + 6));
  }
  w.panel->UpdateDisplay(false);
  w.panel->GetPointList()->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // The project goes with the window, while the toolkit is still there to free it.
  w.frame->Bind(wxEVT_DESTROY, [frame = w.frame](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == frame) g_lmqData.reset();
    e.Skip();
  });
  // Mapped and painted before the picture is taken.
  gui_test::PumpUntil([&] { return w.frame->IsShownOnScreen(); });
  gui_test::Pump(std::chrono::milliseconds(600));
  return w.frame;
}
