// The panorama preview page, the export dialog and the parameter-set dialog.
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "shell/AppPaths.h"
#include "photos/PanoImage.h"
#include "settings/SavePanoConf.h"
#include "settings/StitchParamStore.h"
#include "tests/gui/gallery/Gallery.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/CExportPanoDlg.h"
#include "ui/PreviewPanoPnl.h"
#include "ui/StitchingParametersManageDlg.h"

namespace {
// A 2:1 picture from a grid6 view, kept for the page's lifetime.
PanoImage* GalleryPano() {
  // The initializer runs on the first call only and later calls get the same pointer. It loads and
  // writes PNG files, so it needs the image handlers the application installs at start.
  static PanoImage* pano = [] {
    wxImage view(VELMORA_TEST_DATA "/photos/grid6/view00.png");
    const auto path = (AppPaths::TempDir() / "gallery_pano.png").string();
    // Rescale changes view in place and returns it, so the saved file is exactly 1600 x 800
    // whatever the proportions of the source. PanoImage then takes the picture from that path.
    view.Rescale(1600, 800).SaveFile(path, wxBITMAP_TYPE_PNG);
    return new PanoImage(path, true);
  }();
  return pano;
}
}  // namespace

VELMORA_GALLERY_ENTRY(galleryPreviewPage, "preview-page") {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Panoramic Image", wxDefaultPosition,
                            wxSize(1000, 560));
  auto* page = new PreviewPanoPnl(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(page, 1, wxEXPAND);
  frame->SetSizer(sizer);
  // The page is shown, laid out and pumped before it gets the panorama, so it already has its
  // final size when the picture arrives.
  frame->Show();
  frame->Layout();
  gui_test::Pump();
  page->SetPanoImage(GalleryPano());
  gui_test::Pump(std::chrono::milliseconds(300));
  return frame;
}

VELMORA_GALLERY_ENTRY(galleryExportDialog, "export-dialog") {
  SavePanoConf conf;
  conf.PanoFn = "/tmp/out/pano.jpg";
  auto* dialog = new CExportPanoDlg(nullptr, conf);
  // What six 12 MP photos offer after a stitch.
  PanoramaSizes sizes;
  // The full size is an exact 2:1 sphere (31100 = 2 x 15550); the content size is smaller and
  // about 1.6:1.
  sizes.fullWidth = 31100, sizes.fullHeight = 15550;
  sizes.contentWidth = 6400, sizes.contentHeight = 3980;
  dialog->OfferSizes(sizes);
  dialog->Show();
  return dialog;
}

VELMORA_GALLERY_ENTRY(galleryParameterDialog, "parameter-dialog") {
  StitchParam param;
  param.positions.resize(2);
  param.HFOV = 43.6f;
  // The sets are saved before the dialog is built, and "param2" has to stay among them for
  // SelectByName below. All three hold the same values and differ only by name.
  for (const char* name : {"param1", "param2", "indoor"})
    SaveParameterSet(param, AppPaths::StitchParamDir(), name);
  auto* dialog = new StitchingParametersManageDlg(nullptr, 1);
  dialog->SelectByName("param2");
  dialog->Show();
  return dialog;
}
