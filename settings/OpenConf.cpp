/*
 * Supplies the defaults for the open dialogs' folders and filters and moves them to and from the
 * settings XML. Load and Save must use the same element names. The filter strings are set only by
 * the constructor and never reach the file.
 */
#include "settings/OpenConf.h"

#include "shell/AppPaths.h"
#include "settings/xml/XmlValue.h"

namespace {

// Pairs of label and patterns separated by "|". A filter index counts the pairs from 0, so
// inserting or moving one changes what a saved index selects.
const char* const kImagesWildcard =
    "JPEG Image Format(*.jpeg;*.jpg)|*.jpeg;*.jpg|"
    "Portable Network Graphics(*.png)|*.png|"
    "Targa Files(*.tga)|*.tga|"
    "Tiff Image Format(*.tiff;*.tif)|*.tiff;*.tif|"
    "Windows Bitmap(*.bmp)|*.bmp|"
    "Camera Raw(*.NEF;*.CRW;*.CR2;*.dng)|*.NEF;*.CRW;*.CR2;*.dng";

// The order differs from the list above: index 2 is Tiff here but Targa there, so an index fits
// only its own list.
const char* const kPanoramasWildcard =
    "JPEG Image Format (*.jpeg;*.jpg)|*.jpeg;*.jpg|"
    "Portable Network Graphics (*.png)|*.png|"
    "Tiff Image Format (*.tiff;*.tif)|*.tiff;*.tif|"
    "Windows Bitmap (*.bmp)|*.bmp|"
    "All Image Format|*.jpeg;*.jpg;*.png;*.tiff;*.tif;*.bmp";

wxString utf8(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

}  // namespace

// Joining with "" ends the documents folder in a separator.
OpenConf::OpenConf()
    : ImgsDir(utf8((AppPaths::ResourcesDir() / "samples").string())),
      PanosDir(utf8((AppPaths::DocumentsDir() / "").string())),
      ImgsWildcard(kImagesWildcard),
      PanosWildcard(kPanoramasWildcard) {}

// Fields are assigned one by one, so an exception leaves the earlier ones already changed; load
// into a fresh record to avoid a mix.
bool OpenConf::Load(const xml::XmlElement& root) {
  xml::XmlElement e = root.Child("OpenConf");
  // Empty folders are written as empty elements and read back as empty.
  ImgsDir = utf8(e.Child("ImgsDir").TextOr(""));
  PanosDir = utf8(e.Child("PanosDir").TextOr(""));
  // Unlike the folders, an index has no fallback for empty text, and its range is not checked
  // here.
  LastOpenFilterIndex = xml::ParseInt(e.Child("LastOpenFilterIndex").Text(), "LastOpenFilterIndex");
  ImgsFilterIndex = xml::ParseInt(e.Child("ImgsFilterIndex").Text(), "ImgsFilterIndex");
  PanosFilterIndex = xml::ParseInt(e.Child("PanosFilterIndex").Text(), "PanosFilterIndex");
  return true;
}

bool OpenConf::Save(xml::XmlElement& root) const {
  xml::XmlElement e = root.AppendChild("OpenConf");
  e.AppendTextChild("ImgsDir", ImgsDir.utf8_string());
  e.AppendTextChild("PanosDir", PanosDir.utf8_string());
  e.AppendTextChild("LastOpenFilterIndex", std::to_string(LastOpenFilterIndex));
  e.AppendTextChild("ImgsFilterIndex", std::to_string(ImgsFilterIndex));
  e.AppendTextChild("PanosFilterIndex", std::to_string(PanosFilterIndex));
  return true;
}
