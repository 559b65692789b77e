#include "vigra_ext/tiff/TiffErrorScope.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace vigra_ext {
namespace {

thread_local TiffErrorScope* t_scope = nullptr;
TIFFErrorHandlerExt g_previous = nullptr;

// libtiff reports a tag it does not know, of a type it cannot hold (0, 14, 19 and the like), as
// an error, and then reads the file without it, as every viewer does.
bool isSkippedTag(const char* format) { return format && std::strstr(format, "TIFF_SETGET_UNDEFINED"); }

// The extended handler is called besides the plain one, which the toolkit replaces with its
// own; ours only listens, and passes on to whoever listened before.
void onTiffError(thandle_t handle, const char* module, const char* format, va_list args) {
  if (t_scope && !isSkippedTag(format)) {
    va_list copy;
    va_copy(copy, args);
    char text[512];
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    t_scope->record(module && *module ? std::string(module) + ": " + text : std::string(text));
  }
  if (g_previous) g_previous(handle, module, format, args);
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFErrorHandlerExt previous = TIFFSetErrorHandlerExt(onTiffError);
    if (previous != onTiffError) g_previous = previous;
  });
}

}  // namespace

TiffErrorScope::TiffErrorScope(std::string fileName)
    : m_fileName(std::move(fileName)), m_outer(t_scope) {
  installHandler();
  t_scope = this;
}

TiffErrorScope::~TiffErrorScope() { t_scope = m_outer; }

void TiffErrorScope::record(const std::string& text) {
  if (m_first.empty()) m_first = text.empty() ? std::string("unknown error") : text;
}

std::string TiffErrorScope::message() const {
  return failed() ? m_fileName + ": " + m_first : std::string();
}

void TiffErrorScope::check() const {
  if (failed()) throw std::runtime_error(message());
}

}  // namespace vigra_ext
