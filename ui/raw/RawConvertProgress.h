// What a conversion of many RAW files reports to, so that the window stays alive and the user
// can stop the import between files.
#pragma once

#include <cstddef>

#include <wx/string.h>

class RawConvertProgress {
 public:
  virtual ~RawConvertProgress() = default;
  // Called before file `index` of `count` starts and again every few milliseconds while it
  // converts. Returns false once the user has asked to stop.
  virtual bool Update(std::size_t index, std::size_t count, const wxString& fileName) = 0;
};
