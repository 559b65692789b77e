// Import and export instances of the disk-backed RGB types and the disk-backed mask.
#include "vigra_ext/impex/CachedImageRange.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"
#include "vigra_ext/impex/ImportImageWithAlpha.h"

// Each line carries its own semicolon, the last included, so the list below is expanded without
// one.
#define VIGRA_EXT_INSTANCE_(T)                    \
  template VIGRA_EXT_IMPORT_WITH_ALPHA_CACHED(T); \
  template VIGRA_EXT_EXPORT_WITH_ALPHA_CACHED(T); \
  template VIGRA_EXT_EXPORT_PLAIN_CACHED(T);
VIGRA_EXT_CACHED_RGB_PIXEL_TYPES(VIGRA_EXT_INSTANCE_)
template VIGRA_EXT_EXPORT_PLAIN_CACHED(vigra::UInt8);

// Kept out of the macro: no pixel type T appears here, so repeating it per type would duplicate
// the instantiation.
template void vigra_ext::copyMaskToCachedImage(
    vigra::triple<vigra::BImage::const_traverser, vigra::BImage::const_traverser, vigra::BImage::ConstAccessor>,
    vigra::CachedFileImageIterator<unsigned char>);
