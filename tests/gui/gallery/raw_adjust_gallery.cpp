// The RAW adjustment dialog on three small DNG files written here and converted by the real
// converter.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include <wx/image.h>

#include "tests/gui/gallery/Gallery.h"
#include "tests/gui/harness/GuiHarness.h"
#include "tests/ui/raw_dng_fixture.h"
#include "ui/raw/RawAdjust.h"
#include "ui/raw/RawConverter.h"
#include "ui/raw/RawImportJob.h"
#include "ui/raw/WhiteBalancePresets.h"

namespace {
// The dialog edits the job's settings in place, so the job outlives the picture.
std::unique_ptr<RawImportJob> g_job;
}  // namespace

VELMORA_GALLERY_ENTRY(galleryRawAdjust, "raw-adjust") {
  namespace fs = std::filesystem;
  const wxString program = RawImportJob::DefaultConverterPath();
  const fs::path dir = gui_test::DataHome() / "raw-gallery";
  std::error_code ec;
  fs::create_directories(dir, ec);
  wxArrayString raws;
  for (const char* name : {"DSC_0001.dng", "DSC_0002.dng", "DSC_0003.dng"}) {
    if (!rawtest::writeDng(dir / name)) return nullptr;
    raws.Add(wxString::FromUTF8((dir / name).string()));
  }
  g_job = std::make_unique<RawImportJob>(program);
  g_job->MakeSettings(raws, wxString::FromUTF8((dir / "out").string()));

  auto* dialog = new RawAdjust(nullptr, 10000, "Raw Adjust");
  RawConverter preview(program);
  wxImage image;
  if (::access(program.utf8_string().c_str(), X_OK) == 0 &&
      preview.ConvertPreset(*g_job->Settings()[0], 1, true, 0.0, 8))
    image.LoadFile(g_job->Settings()[0]->outputPath);
  dialog->Init(g_job->Settings(), image, whiteBalancePresets(preview.Make(), preview.Model()),
               program);
  if (!image.IsOk()) dialog->ShowPreviewFailure("The converter is not installed.");
  dialog->Show();
  return dialog;
}
