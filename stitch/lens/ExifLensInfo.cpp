/*
 * Turns a photo's EXIF tags into lens facts, works out a field of view from them, and words the
 * question for the user when they do not suffice. Reading runs in separately guarded steps, so a
 * broken tag costs its own group of values and leaves the other groups intact. A number of 0 or an
 * empty name stands for an absent value, and the later functions test for that. They work on the
 * filled record alone, without going back to the EXIF data.
 */
#include "stitch/lens/ExifLensInfo.h"

#include "photos/ExifOrientation.h"
#include "zeriv_utils/diagnostics.h"

#include <exiv2/easyaccess.hpp>
#include <wx/intl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>

namespace {

const char* const kBlanks = " \t\r\n";

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(kBlanks);
  // Text made of blanks alone ends here; without this, first would be npos and substr would throw.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// An absent key gives an empty string, the same as a tag that is present but empty.
std::string exifText(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? std::string() : it->toString();
}

// "35", "35mm", "35 mm", "4.5": the number; anything else after the number spells none.
double focalLengthOfText(const std::string& raw) {
  const std::string text = trimmed(raw);
  double value = 0.0;
  // from_chars accepts no leading blanks, hence the trim before it. It ignores the locale, so
  // "4.5" reads the same where the decimal sign is a comma.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return 0.0;
  const std::string unit = trimmed(std::string(end, text.data() + text.size()));
  // Setting bit 0x20 lowers ASCII capitals, so "35MM" and "35 Mm" pass as well. "35 cm" has a
  // two-letter rest that does not match and gives 0.
  const bool millimetres = unit.size() == 2 && (unit[0] | 0x20) == 'm' && (unit[1] | 0x20) == 'm';
  if (!unit.empty() && !millimetres) return 0.0;
  return value;
}

// Goes through exifFocalLength, so resolutions get the same treatment as focal lengths: text is
// parsed, and a zero denominator or a negative value becomes 0.
double exifNumber(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() ? 0.0 : exifFocalLength(it->value());
}

// Millimetres per unit of the focal-plane resolution; 0 for a unit that is no length. EXIF
// says inches where the tag is missing.
double millimetresPerUnit(const Exiv2::ExifData& exif) {
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.FocalPlaneResolutionUnit"));
  // An entry without components counts as a missing tag too, since toLong(0) needs a first
  // component to read.
  const long unit = it == exif.end() || it->count() < 1 ? 2 : it->toLong(0);
  switch (unit) {
    case 2: return 25.4;
    case 3: return 10.0;
    case 4: return 1.0;
    case 5: return 0.001;
    default: return 0.0;
  }
}

std::string lensNames(const Exiv2::ExifData& exif) {
  std::string names = trimmed(exifText(exif, "Exif.Photo.LensModel"));
  // The maker's notes name the lens where the standard tag is missing.
  const auto maker = Exiv2::lensName(exif);
  if (maker != exif.end()) {
    const std::string name = trimmed(maker->print(&exif));
    // The maker's name is added only when it differs from the standard one. Two different names
    // are joined, as in "A; B", so that a search of the result covers both.
    if (!name.empty() && name != names) names += (names.empty() ? "" : "; ") + name;
  }
  return names;
}

double degrees(double radians) { return radians * 180.0 / M_PI; }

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
      // 350/10 gives 35.0. The cast comes before the division, so 45/10 gives 4.5 and not 4.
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
      // Other types, such as undefined bytes or dates, spell no length.
      return 0.0;
  }
  // Callers can rely on a finite value above 0, or exactly 0; infinities, NaN and negative numbers
  // from any of the branches end up as 0.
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
    // The make and model read before the failure are kept; the focal length alone is reset.
    info.focalLength = 0.0;
  }
  // The rest only adds to what the lens list can be asked with: each part counts as absent
  // on its own when it cannot be read.
  try {
    const double mm35 = exifNumber(exif, "Exif.Photo.FocalLengthIn35mmFilm");
    // EXIF writes 0 here for "unknown"; the range test drops that along with absurd values, and
    // the field keeps its default of 0.
    if (isLensFocalLength(mm35)) info.focalLength35 = mm35;
  } catch (const std::exception& e) {
    ZERIV_WARN("unreadable EXIF 35 mm focal length: " << e.what());
  }
  try {
    const double perUnit = millimetresPerUnit(exif);
    const double x = exifNumber(exif, "Exif.Photo.FocalPlaneXResolution");
    double y = exifNumber(exif, "Exif.Photo.FocalPlaneYResolution");
    if (!(y > 0)) y = x;  // square sensor pixels, as nearly every camera has
    // Both fields are set together after all three reads, so a throw in any of them leaves both at
    // 0. A unit that is no length does the same.
    if (perUnit > 0 && x > 0) {
      // Pixels per unit over millimetres per unit gives pixels per millimetre: 2540 per inch /
      // 25.4 = 100.
      info.focalPlaneX = x / perUnit;
      info.focalPlaneY = y / perUnit;
    }
  } catch (const std::exception& e) {
    ZERIV_WARN("unreadable EXIF focal-plane resolution: " << e.what());
  }
  try {
    info.lens = lensNames(exif);
  } catch (const std::exception& e) {
    ZERIV_WARN("unreadable EXIF lens name: " << e.what());
  }
  info.orientation = exifOrientation(exif);
  return info;
}

bool lensSaysFisheye(const ExifLensInfo& info) {
  std::string name;
  // Keeping letters alone and lowering them makes one search enough: "Fish-Eye 8mm" becomes
  // "fisheyemm", which still contains "fisheye".
  for (const char c : info.lens)
    if (std::isalpha(static_cast<unsigned char>(c)))
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("fisheye") != std::string::npos;
}

// hfov and vfov are written only on success, so a caller's earlier values survive a false return.
bool exifFieldOfView(const ExifLensInfo& info, int width, int height, bool fisheye, double& hfov,
                     double& vfov) {
  if (width <= 0 || height <= 0) return false;
  double across = 0, down = 0, focal = 0;  // millimetres on the sensor as the photo is shown
  if (info.focalLength35 > 0) {
    // The film frame's 36 mm lie along the photo's long side, the short side in proportion.
    const double longSide = std::max(width, height);
    // A 6000 x 4000 photo gets 36 x 24 mm, a 4000 x 6000 one 24 x 36 mm. At a 24 mm equivalent the
    // first gives 2 * atan(36 / 48), about 73.7 degrees across, and 2 * atan(24 / 48), about 53.1
    // degrees down.
    across = 36.0 * width / longSide;
    down = 36.0 * height / longSide;
    focal = info.focalLength35;
  } else if (isLensFocalLength(info.focalLength) && info.focalPlaneX > 0 && info.focalPlaneY > 0) {
    // The resolution is along the stored picture's axes; a quarter turn swaps them.
    const bool turned = quarterTurnsToUpright(info.orientation) % 2 == 1;
    // width and height are those of the photo as shown. After a quarter turn its width runs along
    // the stored y axis, so the y resolution must divide it.
    across = width / (turned ? info.focalPlaneY : info.focalPlaneX);
    down = height / (turned ? info.focalPlaneX : info.focalPlaneY);
    focal = info.focalLength;
  } else {
    return false;
  }
  const auto angle = [&](double side) {
    // Equidistant projection makes the angle in radians the side over the focal length: 36 mm at
    // 24 mm is 1.5, about 85.9 degrees, against 73.7 for a rectilinear lens.
    return degrees(fisheye ? side / focal : 2.0 * std::atan(side / (2.0 * focal)));
  };
  const double h = angle(across), v = angle(down);
  if (!std::isfinite(h) || !std::isfinite(v) || !(h > 0) || !(v > 0)) return false;
  hfov = h;
  vfov = v;
  return true;
}

bool isLensFocalLength(double mm) {
  // NaN fails both comparisons and so is no lens focal length; both limits themselves are
  // accepted.
  return mm >= kShortestLensFocalLength && mm <= kLongestLensFocalLength;
}

// The order matters: each test assumes that the earlier ones passed, and the first gap found is
// the one reported. No lens list is consulted here; CameraNotListed is what remains when the data
// look complete, so the caller must already have failed to find the camera.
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
      return wxString::Format(_("The camera \"%s\" is not in the lens list, and the EXIF data give "
                                "neither a 35 mm equivalent focal length nor the sensor size."),
                              wxString::FromUTF8(trimmed(info.model)));
    case LensQuestionReason::NoExif:
      // Shares the text after the switch, which also serves a value outside the enum.
      break;
  }
  return _("EXIF data was not found in the image(s).");
}
