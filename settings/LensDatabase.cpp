/*
 * Looks up a camera's crop factor in an XML document held in memory. Load must succeed first; it
 * sets the flag that GetCropFactor tests, and each lookup then walks the cameras in file order.
 * XML errors are caught and logged in both methods, so callers see only false.
 */
#include "settings/LensDatabase.h"

#include <optional>

#include <wx/log.h>

#include "settings/xml/XmlDocument.h"
#include "settings/xml/XmlError.h"
#include "settings/xml/XmlValue.h"

namespace {

// Only the blank (code 32) is trimmed: the names are compared byte by byte otherwise.
std::string trimBlanks(const std::string& s) {
  // Once a last non-blank is found, a first one must exist too. "  Nikon " has them at 2 and 6,
  // giving length 5.
  std::string::size_type end = s.find_last_not_of(' ');
  if (end == std::string::npos) return std::string();
  return s.substr(s.find_first_not_of(' '), end - s.find_first_not_of(' ') + 1);
}

}  // namespace

LensDatabase::LensDatabase() : m_doc(std::make_unique<xml::XmlDocument>()) {}

// Defined here because the header only declares XmlDocument, and unique_ptr needs the complete
// type to delete it.
LensDatabase::~LensDatabase() = default;

bool LensDatabase::Load(const std::filesystem::path& path) {
  // Cleared first, so a failed reload does not leave the earlier success standing.
  m_loaded = false;
  m_doc = std::make_unique<xml::XmlDocument>();
  try {
    m_doc->LoadFile(path);
    xml::XmlElement root = m_doc->Root("lensdatabase");
    (void)root.FindAttribute("version");  // informative only
  } catch (const xml::XmlError& e) {
    wxLogWarning("The lens database could not be read: %s", e.what());
    m_doc = std::make_unique<xml::XmlDocument>();
    return false;
  }
  m_loaded = true;
  return true;
}

bool LensDatabase::GetCropFactor(const std::string& make, const std::string& model,
                                 double* cropFactor) const {
  if (make.empty() || model.empty() || !m_loaded || !cropFactor) return false;
  try {
    xml::XmlElement cameras = m_doc->Root("lensdatabase").Child("cameras");
    for (const xml::XmlElement& camera : cameras.Children("camera")) {
      // A camera entry without its EXIF names is skipped: it must not hide the ones after it.
      std::optional<xml::XmlElement> exif = camera.FindChild("exif");
      if (!exif) {
        wxLogWarning("The lens database has a camera without \"exif\" (line %d).", camera.Row());
        continue;
      }
      // A missing name counts as empty and cannot match, since empty arguments were refused above.
      if (trimBlanks(exif->FindAttribute("make").value_or("")) != make ||
          trimBlanks(exif->FindAttribute("model").value_or("")) != model)
        continue;
      *cropFactor = xml::ParseDouble(camera.Attribute("cropfactor"), "cropfactor");
      // The first match ends the search. If its factor does not parse, the exception skips the
      // assignment and later duplicates are not tried.
      return true;
    }
  } catch (const xml::XmlError& e) {
    wxLogWarning("The lens database is broken: %s", e.what());
  }
  return false;
}
