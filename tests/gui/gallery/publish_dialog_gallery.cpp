// The publish dialog over a fixture panorama, with view limits set and shown.
#include <wx/image.h>

#include "settings/PublishConf.h"
#include "ui/CPublishDlg.h"
#include "tests/gui/gallery/Gallery.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/viewer/panoInteractiveCanvas.h"

VELMORA_GALLERY_ENTRY(galleryPublishDialog, "publish-dialog") {
  const std::filesystem::path pano = gui_test::DataHome() / "gallery-publish-pano.png";
  wxImage image(1024, 512);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 1024; ++x)
      image.SetRGB(x, y, static_cast<unsigned char>(60 + (x / 64) * 11),
                   static_cast<unsigned char>(200 - (y / 64) * 22),
                   static_cast<unsigned char>(90 + ((x / 64 + y / 64) % 2) * 80));
  image.SaveFile(pano.string(), wxBITMAP_TYPE_PNG);

  auto* dialog = new CPublishDlg(nullptr, CPublishDlg::ID_PUBLISH_DIALOG, "Publish");
  dialog->conf.PanoFileName = pano.string();
  dialog->conf.PublishName = "Harbour";
  dialog->conf.PublishDir = "/home/user/tours";
  dialog->conf.SoundFn = "/home/user/music/waves.mp3";
  dialog->Show();
  dialog->preview->m_limits.pan = {160, -160};  // a window across the seam, in front of the start view
  dialog->preview->m_limits.tilt = {-25, 20};
  dialog->preview->ShowLimits(true);
  return dialog;
}
