// Import and export instances of the grey pixel types.
#include "vigra_ext/impex/ExportImageWithAlpha.h"
#include "vigra_ext/impex/ImportImageWithAlpha.h"

#define VIGRA_EXT_INSTANCE_(T)                           \
  template VIGRA_EXT_IMPORT_WITH_ALPHA_MEMORY(T);        \
  template VIGRA_EXT_EXPORT_WITH_ALPHA_MEMORY(T);        \
  template VIGRA_EXT_EXPORT_WITH_CACHED_ALPHA_MEMORY(T); \
  template VIGRA_EXT_EXPORT_PLAIN_MEMORY(T);
VIGRA_EXT_GREY_PIXEL_TYPES(VIGRA_EXT_INSTANCE_)
