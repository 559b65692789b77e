// Collects libtiff's errors on the calling thread while it lives. vigra's importer (and the
// toolkit's) do not pass libtiff's read errors on, so a cut TIFF would otherwise load as good,
// its missing rows repeated or black.
#pragma once

#include <string>

namespace vigra_ext {

class TiffErrorScope {
 public:
  explicit TiffErrorScope(std::string fileName);
  ~TiffErrorScope();
  TiffErrorScope(const TiffErrorScope&) = delete;
  TiffErrorScope& operator=(const TiffErrorScope&) = delete;

  bool failed() const { return !m_first.empty(); }
  // The first error, prefixed with the file's name; empty when there was none.
  std::string message() const;
  // Throws std::runtime_error with message() when libtiff reported an error.
  void check() const;

  // Called by the process-wide handler for an error on this thread.
  void record(const std::string& text);

 private:
  std::string m_fileName;
  std::string m_first;
  TiffErrorScope* m_outer;
};

}  // namespace vigra_ext
