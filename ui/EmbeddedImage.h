// Pictures compiled into the program (see velmora_embed_files): decoded through the image
// handlers, so any format they know works.
#pragma once

#include <cstddef>

#include <wx/bitmap.h>
#include <wx/image.h>

namespace ui {

// An invalid image when the bytes do not decode.
wxImage EmbeddedImage(const unsigned char* data, std::size_t size);
wxBitmap EmbeddedBitmap(const unsigned char* data, std::size_t size);

}  // namespace ui

// VELMORA_EMBEDDED_BITMAP(tool_load_png) after #include "embedded/tool_load_png.h".
#define VELMORA_EMBEDDED_BITMAP(ident) ::ui::EmbeddedBitmap(embedded_##ident, embedded_##ident##_size)
#define VELMORA_EMBEDDED_IMAGE(ident) ::ui::EmbeddedImage(embedded_##ident, embedded_##ident##_size)
