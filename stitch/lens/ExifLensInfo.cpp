#include "stitch/lens/ExifLensInfo.h"

#include "zeriv_utils/diagnostics.h"

#include <wx/intl.h>

#include <charconv>
#include <cmath>
#include <exception>

namespace {

const char* const kBlanks = " \t\r\n";

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string exifText(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? std::string() : it->toString();
}

// "35", "35mm", "35 mm", "4.5": the number; anything else after the number spells none.
double focalLengthOfText(const std::string& raw) {
  const std::string text = trimmed(raw);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return 0.0;
  const std::string unit = trimmed(std::string(end, text.data() + text.size()));
  const bool millimetres = unit.size() == 2 && (unit[0] | 0x20) == 'm' && (unit[1] | 0x20) == 'm';
  if (!unit.empty() && !millimetres) return 0.0;
  return value;
}

}  // namespace

double exifFocalLength(const Exiv2::Value& value) {
  if (value.count() == 0) return 0.0;
  double mm = 0.0;
  switch (value.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string:
      // Read as bytes these would be the character codes: "35mm" is not 51 mm.
      mm = focalLengthOfText(value.toString());
      break;
    case Exiv2::unsignedRational:
    case Exiv2::signedRational: {
      const Exiv2::Rational r = value.toRational(0);
      mm = r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
      break;
    }
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
      mm = value.toFloat(0);
      break;
    default:
      return 0.0;
  }
  return std::isfinite(mm) && mm > 0 ? mm : 0.0;
}

ExifLensInfo readExifLensInfo(const Exiv2::ExifData& exif) {
  ExifLensInfo info;
  // EXIF comes from outside: a malformed entry means "no lens information".
  try {
    info.make = exifText(exif, "Exif.Image.Make");
    info.model = exifText(exif, "Exif.Image.Model");
    const auto focal = exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalLength"));
    if (focal != exif.end()) info.focalLength = exifFocalLength(focal->value());
  } catch (const std::exception& e) {
    ZERIV_WARN("unreadable EXIF lens data: " << e.what());
    info.focalLength = 0.0;
  }
  return info;
}

bool isLensFocalLength(double mm) {
  return mm >= kShortestLensFocalLength && mm <= kLongestLensFocalLength;
}

LensQuestionReason lensQuestionReason(bool hasExif, const ExifLensInfo& info) {
  if (!hasExif) return LensQuestionReason::NoExif;
  if (!(info.focalLength > 0)) return LensQuestionReason::NoFocalLength;
  if (!isLensFocalLength(info.focalLength)) return LensQuestionReason::NoLensFocalLength;
  if (info.make.empty() || info.model.empty()) return LensQuestionReason::CameraUnnamed;
  return LensQuestionReason::CameraNotListed;
}

wxString lensQuestionText(LensQuestionReason reason, const ExifLensInfo& info) {
  switch (reason) {
    case LensQuestionReason::NoFocalLength:
      return _("The EXIF data of the image(s) give no focal length.");
    case LensQuestionReason::NoLensFocalLength:
      return wxString::Format(_("The EXIF data of the image(s) give a focal length of %s mm, "
                                "which no lens has."),
                              wxString::FromCDouble(info.focalLength));
    case LensQuestionReason::CameraUnnamed:
      return _("The EXIF data of the image(s) do not name the camera.");
    case LensQuestionReason::CameraNotListed:
      return wxString::Format(_("The camera \"%s\" is not in the lens list."),
                              wxString::FromUTF8(trimmed(info.model)));
    case LensQuestionReason::NoExif:
      break;
  }
  return _("EXIF data was not found in the image(s).");
}
