// The last choices of the save-panorama dialog, the section "SavePanoConf" of the settings.
#pragma once

#include <wx/string.h>

#include "settings/xml/XmlElement.h"

class SavePanoConf {
 public:
  SavePanoConf();
  virtual ~SavePanoConf() = default;

  // Read the section under "Root"; XmlError when it or one of its values is missing or bad.
  bool Load(const xml::XmlElement& root);
  bool Save(xml::XmlElement& root) const;

  wxString PanoFn;
  int Type = 0;
  int SaveWidth = 4000;
  int SaveHeight = 2000;
  int ImgExt = 0;  // 0 is JPEG, hence the default file name's extension
  int Bit = 8;
  int JPGCompression = 90;
  // "Crop to the photos": a partial panorama is saved as the box its photos fill. Settings
  // written before it existed lack it and keep the default.
  bool CropToPhotos = true;
};
