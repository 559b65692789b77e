/*
 * Keeps the options for saving a panorama and moves them to and from their settings section. Save
 * writes every field, while Load demands all the numeric ones except CropToPhotos, which may be
 * absent. The element names in the two methods must agree.
 */
#include "settings/SavePanoConf.h"

#include "shell/AppPaths.h"
#include "settings/xml/XmlError.h"
#include "settings/xml/XmlValue.h"

#include <optional>

SavePanoConf::SavePanoConf()
    : PanoFn(wxString::FromUTF8((AppPaths::DataDir() / "output" / "pano.jpg").string().c_str())) {}

// Assigns as it reads, so an exception leaves the earlier fields changed; a fresh record avoids
// that.
bool SavePanoConf::Load(const xml::XmlElement& root) {
  xml::XmlElement e = root.Child("SavePanoConf");
  PanoFn = wxString::FromUTF8(e.Child("PanoFn").TextOr("").c_str());
  // The numbers are stored as parsed, with no range check here.
  Type = xml::ParseInt(e.Child("Type").Text(), "Type");
  SaveWidth = xml::ParseInt(e.Child("SaveWidth").Text(), "SaveWidth");
  SaveHeight = xml::ParseInt(e.Child("SaveHeight").Text(), "SaveHeight");
  ImgExt = xml::ParseInt(e.Child("ImgExt").Text(), "ImgExt");
  Bit = xml::ParseInt(e.Child("Bit").Text(), "Bit");
  JPGCompression = xml::ParseInt(e.Child("JPGCompression").Text(), "JPGCompression");
  // A file without this element still loads, and the field keeps its value. When present it must
  // be 0 or 1.
  if (const std::optional<xml::XmlElement> crop = e.FindChild("CropToPhotos")) {
    const int v = xml::ParseInt(crop->Text(), "CropToPhotos");
    if (v != 0 && v != 1) throw xml::XmlError("CropToPhotos: expected 0 or 1");
    CropToPhotos = v == 1;
  }
  return true;
}

bool SavePanoConf::Save(xml::XmlElement& root) const {
  xml::XmlElement e = root.AppendChild("SavePanoConf");
  e.AppendTextChild("PanoFn", PanoFn.utf8_string());
  e.AppendTextChild("Type", std::to_string(Type));
  e.AppendTextChild("SaveWidth", std::to_string(SaveWidth));
  e.AppendTextChild("SaveHeight", std::to_string(SaveHeight));
  e.AppendTextChild("ImgExt", std::to_string(ImgExt));
  e.AppendTextChild("Bit", std::to_string(Bit));
  e.AppendTextChild("JPGCompression", std::to_string(JPGCompression));
  e.AppendTextChild("CropToPhotos", CropToPhotos ? "1" : "0");
  return true;
}
