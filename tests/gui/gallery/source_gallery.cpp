// The Source Images page with grid6, a circular fisheye fixture with its circle, and the
// image-type dialog.
#include <filesystem>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "photos/OriginalImage.h"
#include "app/CVelmoraFrame.h"
#include "tests/gui/gallery/Gallery.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/Canvas2DCircleCrop.h"
#include "ui/CropViewPnl.h"
#include "ui/ImageTypeDlg.h"
#include "stitch/lens/ExifLensInfo.h"
#include "stitch/lens/LensTypeDetector.h"

namespace fs = std::filesystem;

VELMORA_GALLERY_ENTRY(gallerySourceGrid6, "source-page-grid6") {
  CVelmoraFrame* frame = gui_test::CreateMainFrame();
  wxArrayString paths;
  for (int i = 0; i < 6; ++i)
    paths.Add(wxString::FromUTF8((fs::path(VELMORA_TEST_DATA) / "photos" / "grid6" /
                                  ("view0" + std::to_string(i) + ".png")).string()));
  gui_test::FileDialogAnswers answers({paths});
  // The lens question is answered as a normal lens, as a user would for grid6.
  LensTypeDetector::SetImageTypeQuestion([](wxWindow*, const wxString&, int& type, double& hfov, double&) {
    type = 0;
    hfov = 50;
    return true;
  });
  gui_test::SendToolCommand(frame->GetToolBar(), 5002);
  gui_test::Pump(std::chrono::milliseconds(2500));
  LensTypeDetector::SetImageTypeQuestion(&ImageTypeDlg::Ask);
  return frame;
}

VELMORA_GALLERY_ENTRY(galleryFisheyeCircle, "crop-view-fisheye") {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Crop View", wxDefaultPosition, wxSize(640, 520));
  auto* view = new CropViewPnl(frame, 2752);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Show();
  gui_test::Pump();
  // A bright disc on a dark frame, as a circular fisheye draws it.
  auto picture = std::make_shared<wxImage>(600, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) {
      const bool inside = (x - 300) * (x - 300) + (y - 200) * (y - 200) < 180 * 180;
      picture->SetRGB(x, y, inside ? 90 + y / 4 : 10, inside ? 140 : 10, inside ? 200 - y / 4 : 10);
    }
  view->GetCanvas()->SetImage(picture);
  view->GetCanvas()->FitToWindow(true);
  view->SetCircle(300, 200, 180, 2);
  gui_test::Pump();
  return frame;
}

VELMORA_GALLERY_ENTRY(galleryImageTypeDialog, "image-type-dialog") {
  auto* dialog = new ImageTypeDlg(nullptr, wxID_ANY, "Image Type");
  dialog->Show();
  return dialog;
}

// A camera the lens list does not hold and whose EXIF data give no angle, with the circle its
// picture shows proposed.
VELMORA_GALLERY_ENTRY(galleryImageTypeDialogUnlisted, "image-type-dialog-unlisted") {
  auto* dialog = new ImageTypeDlg(nullptr, wxID_ANY, "Image Type");
  ExifLensInfo read;
  read.model = "Compacta Z5";
  dialog->SetReason(lensQuestionText(LensQuestionReason::CameraNotListed, read));
  dialog->SetImageType(2);
  dialog->Show();
  return dialog;
}
