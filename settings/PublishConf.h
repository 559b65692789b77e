// Every choice that goes into publishing a virtual tour, kept as the section "PublishConf" of
// the settings file. A plain copyable value.
#pragma once

#include <wx/string.h>

#include "settings/xml/XmlElement.h"

class PublishConf {
 public:
  PublishConf();

  bool SetDefaults();
  // Reads the section under "Root" (children found by name); XmlError when the section, a
  // child, or a flag or type text is missing or does not convert.
  bool ReadXml(const xml::XmlElement& parent);
  bool WriteXml(xml::XmlElement& parent) const;

  bool PublishFlash;
  bool PublishHtml5;
  bool PublishQTVR;  // kept for the file; publishing does not use it
  wxString SoundFn;  // empty: no sound
  bool Sound2Flash;
  bool Sound2Html5;  // kept for the file; the HTML5 tour has no sound
  // Degrees; each triple is used as (minimum, initial, maximum).
  double PanMax, PanMin, PanInit;
  double TiltMax, TiltMin, TiltInit;
  double FovMax, FovMin, FovInit;
  int ViewWidth = 0;
  int ViewHeight = 0;
  wxString PublishName;
  wxString PublishDir;
  int PanoType;  // 1 spherical, 2 cube strip
  wxString PanoFileName;
};
