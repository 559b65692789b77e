/*
 * Initializes Exiv2's XMP parser once; callers arriving meanwhile wait for it.
 */
#include "photos/XmpSetup.h"

#include <exiv2/xmp_exiv2.hpp>

#include <mutex>

void PrepareXmpParser() {
  static std::once_flag ready;
  std::call_once(ready, [] { Exiv2::XmpParser::initialize(); });
}
