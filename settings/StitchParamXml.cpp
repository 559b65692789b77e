/*
 * Turns a StitchParam into plain XML text and back. Writing puts the global values under
 * "GlobalInfo" and the images after it; reading looks the same element names up, so a value added
 * or renamed on one side must change on the other too. Reading works on a copy that replaces the
 * caller's set as its last step. Inside, errors travel as exceptions; ReadStitchParam and
 * WriteStitchParam turn them into false.
 */
#include "settings/StitchParamXml.h"

#include <cmath>
#include <climits>

#include "shell/SafeFileWrite.h"
#include "settings/xml/XmlDocument.h"
#include "settings/xml/XmlError.h"
#include "settings/xml/XmlValue.h"
#include "zeriv_utils/StitchParamRange.h"

namespace {

// The bound lies just under the largest float, about 3.4028e38, because converting a double
// outside the float range is undefined. ParseDouble has already refused infinities and NaN.
float readFloat(const xml::XmlElement& parent, const char* name) {
  double v = xml::ParseDouble(parent.Child(name).Text(), name);
  if (std::fabs(v) > 3.4e38) throw xml::XmlError(std::string(name) + ": out of range");
  return static_cast<float>(v);
}

// Integer values are stored as numbers of any notation and truncated ("3.7" gives 3).
int readInt(const xml::XmlElement& parent, const char* name) {
  // Truncating before the range check lets 2147483647.9 pass as 2147483647. The check is made on
  // the double, since casting a value outside the int range is undefined.
  double v = std::trunc(xml::ParseDouble(parent.Child(name).Text(), name));
  if (v < INT_MIN || v > INT_MAX) throw xml::XmlError(std::string(name) + ": out of range");
  return static_cast<int>(v);
}

// FormatG keeps six significant digits, so 123.4567 is stored as "123.457" and a saved value can
// come back slightly changed.
std::string num(float v) { return xml::FormatG(v); }

}  // namespace

// The global values are found again by name, so their order is free, but the order of the
// "POSITION" elements is the order of the images. A set without positions still gives a text,
// which ReadStitchParam refuses.
std::string StitchParamToXml(const StitchParam& p) {
  xml::XmlDocument doc;
  xml::XmlElement root = doc.NewRoot("Root");
  xml::XmlElement g = root.AppendChild("GlobalInfo");
  g.AppendTextChild("IMAGETYPE", std::to_string(p.IMAGETYPE));
  g.AppendTextChild("CROPMODE", std::to_string(p.CROPMODE));
  g.AppendTextChild("HFOV", num(p.HFOV));
  g.AppendTextChild("VFOV", num(p.VFOV));
  g.AppendTextChild("CROPLEFT", std::to_string(p.CROPLEFT));
  g.AppendTextChild("CROPRIGHT", std::to_string(p.CROPRIGHT));
  g.AppendTextChild("CROPTOP", std::to_string(p.CROPTOP));
  g.AppendTextChild("CROPBOTTOM", std::to_string(p.CROPBOTTOM));
  g.AppendTextChild("Alpha", num(p.Alpha));
  g.AppendTextChild("Beta", num(p.Beta));
  g.AppendTextChild("Gamma", num(p.Gamma));
  g.AppendTextChild("ShiftX", num(p.ShiftX));
  g.AppendTextChild("ShiftY", num(p.ShiftY));
  g.AppendTextChild("ShearX", num(p.ShearX));
  g.AppendTextChild("ShearY", num(p.ShearY));
  for (const StitchPosition& pos : p.positions) {
    xml::XmlElement e = root.AppendChild("POSITION");
    e.AppendTextChild("YAW", num(pos.yaw));
    e.AppendTextChild("PITCH", num(pos.pitch));
    e.AppendTextChild("ROLL", num(pos.roll));
  }
  return doc.ToString();
}

bool WriteStitchParam(const StitchParam& param, const std::filesystem::path& path) {
  try {
    // The text is complete before the write starts; the cause of a failure is dropped here and the
    // caller learns only that it failed.
    WriteFileReplacing(path, StitchParamToXml(param));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool ReadStitchParam(StitchParam& param, const std::string& source, bool fromText,
                     std::string* reason) {
  std::string why;
  try {
    xml::XmlDocument doc;
    if (fromText) {
      doc.Parse(source);
    } else {
      std::error_code ec;
      // Tested first so that a missing path or a folder gets a clear message; with ec the test
      // itself does not throw.
      if (!std::filesystem::is_regular_file(source, ec))
        throw xml::XmlError(source + ": no such file");
      doc.LoadFile(source);
    }
    xml::XmlElement root = doc.Root("Root");
    // The copy keeps the positions param came with and the new ones go behind them: two held and
    // three read make five. An exception further down leaves param as it was.
    StitchParam read = param;
    std::vector<xml::XmlElement> positions = root.Children("POSITION");
    if (positions.empty()) throw xml::XmlError("the set has no POSITION");
    for (const xml::XmlElement& e : positions)
      read.positions.push_back({readFloat(e, "YAW"), readFloat(e, "PITCH"), readFloat(e, "ROLL")});
    xml::XmlElement g = root.Child("GlobalInfo");
    read.IMAGETYPE = readInt(g, "IMAGETYPE");
    read.CROPMODE = readInt(g, "CROPMODE");
    read.HFOV = readFloat(g, "HFOV");
    read.VFOV = readFloat(g, "VFOV");
    read.CROPLEFT = readInt(g, "CROPLEFT");
    read.CROPRIGHT = readInt(g, "CROPRIGHT");
    read.CROPTOP = readInt(g, "CROPTOP");
    read.CROPBOTTOM = readInt(g, "CROPBOTTOM");
    read.Alpha = readFloat(g, "Alpha");
    read.Beta = readFloat(g, "Beta");
    read.Gamma = readFloat(g, "Gamma");
    read.ShiftX = readFloat(g, "ShiftX");
    read.ShiftY = readFloat(g, "ShiftY");
    read.ShearX = readFloat(g, "ShearX");
    read.ShearY = readFloat(g, "ShearY");
    // Ranges are checked once the set is complete, on the positions held before as well as on the
    // new ones.
    if (!NormaliseStitchParam(read, why)) throw xml::XmlError(why);
    // Must stay the last step, after everything that can refuse the source.
    param = std::move(read);
    return true;
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (reason) *reason = why;
  return false;
}
