#include "ui/EmbeddedImage.h"

#include <wx/log.h>
#include <wx/mstream.h>

namespace ui {

wxImage EmbeddedImage(const unsigned char* data, std::size_t size) {
  if (wxImage::GetHandlers().GetCount() == 0) wxInitAllImageHandlers();
  wxMemoryInputStream in(data, size);
  wxImage image;
  wxLogNull quiet;  // a bad picture is reported by its invalid result
  image.LoadFile(in, wxBITMAP_TYPE_ANY);
  return image;
}

wxBitmap EmbeddedBitmap(const unsigned char* data, std::size_t size) {
  wxImage image = EmbeddedImage(data, size);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace ui
