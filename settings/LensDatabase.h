// The camera database "lens.xml": EXIF make and model of a camera to the crop factor of its
// sensor. Loaded fresh for each lens detection; read only.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace xml {
class XmlDocument;
}

class LensDatabase {
 public:
  LensDatabase();
  ~LensDatabase();
  LensDatabase(const LensDatabase&) = delete;
  LensDatabase& operator=(const LensDatabase&) = delete;

  // False when the file cannot be read or parsed or its root is not "lensdatabase"; the
  // database is then empty.
  bool Load(const std::filesystem::path& path);

  // The crop factor of the first camera whose make and model (blanks trimmed on the database
  // side only) equal the given ones exactly; entries without EXIF names are skipped. False,
  // leaving *cropFactor alone, when there is none, either name is empty, the database did not
  // load or has no "cameras", or the matching camera's crop factor is missing or no number.
  bool GetCropFactor(const std::string& make, const std::string& model, double* cropFactor) const;

 private:
  std::unique_ptr<xml::XmlDocument> m_doc;
  bool m_loaded = false;
};
