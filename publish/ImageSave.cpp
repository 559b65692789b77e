#include "publish/ImageSave.h"

#include <stdexcept>

#include <wx/image.h>
#include <wx/log.h>

#include "app/SafeFileWrite.h"

bool SaveImageReplacing(const wxImage& image, const std::filesystem::path& target) {
  if (!image.IsOk()) return false;
  std::string ext = target.extension().string();
  if (ext.size() < 2) return false;
  wxImageHandler* handler = wxImage::FindHandler(wxString::FromUTF8(ext.substr(1)).Lower(),
                                                 wxBITMAP_TYPE_ANY);
  if (!handler) return false;
  const wxBitmapType type = handler->GetType();
  try {
    ReplaceFileVia(target, FileMode::Plain, [&](const std::filesystem::path& temp) {
      wxLogNull quiet;  // failures are reported by the caller, not by toolkit log boxes
      return image.SaveFile(wxString::FromUTF8(temp.string()), type);
    });
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
