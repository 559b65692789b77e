// The folders and filter choices of the open dialogs, the section "OpenConf" of the settings.
#pragma once

#include <wx/string.h>

#include "settings/xml/XmlElement.h"

class OpenConf {
 public:
  OpenConf();

  // Read the section under "Root"; XmlError when it or one of its values is missing or bad.
  bool Load(const xml::XmlElement& root);
  bool Save(xml::XmlElement& root) const;

  wxString ImgsDir;
  wxString PanosDir;
  int LastOpenFilterIndex = 0;  // kept for the file; no command uses it
  int ImgsFilterIndex = 0;
  int PanosFilterIndex = 0;
  // Not saved: the dialogs' filter strings.
  wxString ImgsWildcard;
  wxString PanosWildcard;
};
