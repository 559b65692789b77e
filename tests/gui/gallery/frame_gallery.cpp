// The main frame, its progress dialog and the About picture.
#include <wx/progdlg.h>
#include <wx/splash.h>

#include "app/CVelmoraFrame.h"
#include "embedded/about_png.h"
#include "tests/gui/gallery/Gallery.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/EmbeddedImage.h"
#include "ui/PanoProgressDialog.h"

VELMORA_GALLERY_ENTRY(galleryMainFrame, "main-frame") { return gui_test::CreateMainFrame(); }

VELMORA_GALLERY_ENTRY(galleryProgressDialog, "progress-dialog") {
  wxProgressDialog* dialog = ui::CreatePanoProgressDialog("Loading Images", nullptr);
  // A wxProgressDialog shows itself when it is built, so there is no Show() here; the update moves
  // the bar off zero for the picture.
  dialog->Update(42);
  return dialog;
}

VELMORA_GALLERY_ENTRY(galleryAbout, "about") {
  // The splash window also shows itself. Without wxSPLASH_TIMEOUT in the style the 0 is not used
  // as a delay, and the window stays until the gallery destroys it.
  return new wxSplashScreen(VELMORA_EMBEDDED_BITMAP(about_png), wxSPLASH_CENTRE_ON_SCREEN, 0,
                            nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
}
