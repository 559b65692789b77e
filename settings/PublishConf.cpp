/*
 * Holds the publishing choices and converts them to and from XML. The constructor goes through
 * SetDefaults, which also matters for reading: number lists with too few entries keep the values
 * already in the record. Related numbers share one element as comma-separated text, so the order
 * in which WriteXml joins them must be the order in which ReadXml lists its fields. Strict values
 * raise XmlError part-way through, leaving the fields read before it changed.
 */
#include "settings/PublishConf.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "shell/AppPaths.h"
#include "settings/xml/XmlError.h"
#include "settings/xml/XmlValue.h"

namespace {

wxString utf8(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// Gives one more piece than there are commas, empty ones included: "1,,3" yields "1", "" and "3",
// and empty text yields one empty piece.
std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type comma = text.find(',', start);
    // At the last piece comma is npos; the count is then huge and substr cuts it at the end of the
    // text.
    pieces.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return pieces;
}

// Fewer pieces than fields leave the remaining fields as they were.
void readNumbers(const std::string& text, std::vector<double*> fields) {
  // Surplus pieces are ignored. "-90,5" for three fields sets the first two only.
  std::vector<std::string> pieces = splitAtCommas(text);
  for (std::size_t i = 0; i < fields.size() && i < pieces.size(); ++i)
    *fields[i] = xml::ParseDoublePrefix(pieces[i]);
}

// Converts without the undefined behaviour of casting an out-of-range double. The bounds are one
// beyond the int limits because fractions are cut: 2147483647.5 still fits.
int truncateToInt(double v) {
  // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
  // as INT_MIN.
  if (!(v > double(INT_MIN) - 1.0)) return INT_MIN;
  if (!(v < double(INT_MAX) + 1.0)) return INT_MAX;
  return static_cast<int>(v);
}

// Stricter than a plain non-zero test: 2 is an error, not true.
bool readFlag(const xml::XmlElement& parent, const char* name) {
  int v = xml::ParseInt(parent.Child(name).Text(), name);
  if (v != 0 && v != 1) throw xml::XmlError(std::string(name) + ": expected 0 or 1");
  return v == 1;
}

// The order minimum, initial, maximum is what ReadXml expects, although the header declares the
// maximum first.
std::string triple(double min, double init, double max) {
  return xml::FormatF(min) + "," + xml::FormatF(init) + "," + xml::FormatF(max);
}

}  // namespace

PublishConf::PublishConf() { SetDefaults(); }

bool PublishConf::SetDefaults() {
  PublishFlash = true;
  PublishHtml5 = true;
  PublishQTVR = false;
  SoundFn.clear();
  Sound2Flash = false;
  Sound2Html5 = false;
  PanMax = 180;
  PanMin = -180;
  PanInit = 0;
  TiltMax = 90;
  TiltMin = -90;
  TiltInit = 0;
  FovMax = 100;
  FovMin = 10;
  FovInit = 70;
  ViewWidth = 640;
  ViewHeight = 480;
  PublishName = "Pano";
  // The final "" makes the folder end in a separator.
  PublishDir = utf8((AppPaths::DataDir() / "output" / "").string());
  PanoType = 1;
  PanoFileName = utf8((AppPaths::DataDir() / "lmq_tmp_pano.jpg").string());
  return true;
}

bool PublishConf::ReadXml(const xml::XmlElement& parent) {
  xml::XmlElement e = parent.Child("PublishConf");
  PublishFlash = readFlag(e, "PublishFlash");
  PublishHtml5 = readFlag(e, "PublishHtml5");
  PublishQTVR = readFlag(e, "PublishQTVR");
  SoundFn = utf8(e.Child("SoundFn").TextOr(""));
  Sound2Flash = readFlag(e, "Sound2Flash");
  Sound2Html5 = readFlag(e, "Sound2Html5");
  readNumbers(e.Child("Pan").Text(), {&PanMin, &PanInit, &PanMax});
  readNumbers(e.Child("Tilt").Text(), {&TiltMin, &TiltInit, &TiltMax});
  readNumbers(e.Child("Fov").Text(), {&FovMin, &FovInit, &FovMax});
  // Started from the current size so that a missing number changes nothing: "800" alone sets the
  // width and keeps the height. A parsed 800.9 becomes 800.
  double width = ViewWidth, height = ViewHeight;
  readNumbers(e.Child("ViewPortSize").Text(), {&width, &height});
  ViewWidth = truncateToInt(width);
  ViewHeight = truncateToInt(height);
  // An empty name or folder is written as an empty element; it reads back as empty.
  PublishName = utf8(e.Child("PublishName").TextOr(""));
  PublishDir = utf8(e.Child("PublishDir").TextOr(""));
  PanoFileName = utf8(e.Child("PanoFileName").TextOr(""));
  // Any number other than 2 is read as 1, so PanoType is 1 or 2 after reading.
  PanoType = xml::ParseInt(e.Child("PanoType").Text(), "PanoType") == 2 ? 2 : 1;
  return true;
}

// Appends a new section without looking for an existing one, so parent should not have one yet.
bool PublishConf::WriteXml(xml::XmlElement& parent) const {
  xml::XmlElement e = parent.AppendChild("PublishConf");
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  e.AppendTextChild("PublishFlash", flag(PublishFlash));
  e.AppendTextChild("PublishHtml5", flag(PublishHtml5));
  e.AppendTextChild("PublishQTVR", flag(PublishQTVR));
  e.AppendTextChild("SoundFn", SoundFn.utf8_string());
  e.AppendTextChild("Sound2Flash", flag(Sound2Flash));
  e.AppendTextChild("Sound2Html5", flag(Sound2Html5));
  e.AppendTextChild("Pan", triple(PanMin, PanInit, PanMax));
  e.AppendTextChild("Tilt", triple(TiltMin, TiltInit, TiltMax));
  e.AppendTextChild("Fov", triple(FovMin, FovInit, FovMax));
  e.AppendTextChild("ViewPortSize", std::to_string(ViewWidth) + "," + std::to_string(ViewHeight));
  e.AppendTextChild("PublishName", PublishName.utf8_string());
  e.AppendTextChild("PublishDir", PublishDir.utf8_string());
  e.AppendTextChild("PanoFileName", PanoFileName.utf8_string());
  e.AppendTextChild("PanoType", std::to_string(PanoType));
  return true;
}
