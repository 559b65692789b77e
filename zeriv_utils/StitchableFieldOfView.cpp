/*
 * Decides whether a horizontal angle suits a lens kind, and words the refusal in two layers. The
 * limit text runs the yes-or-no test first and is empty when it passes; the user message wraps a
 * non-empty limit text with a code and advice. An empty string therefore means acceptance at both
 * levels.
 */
#include "zeriv_utils/StitchableFieldOfView.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace {

constexpr double kNormalBelow = 180.0;
constexpr double kFisheyeUpTo = 360.0;

const char* lensName(ImageTypeCode type) {
  switch (type) {
    case ImageType::Normal: return "a wide-angle or normal lens";
    case ImageType::FullFrameFisheye: return "a full-frame fisheye";
    case ImageType::DrumFisheye: return "a drum fisheye";
    // Codes without a case of their own, such as 2 and 6, are worded as circular and get the
    // fisheye limit.
    default: return "a circular fisheye";
  }
}

}  // namespace

bool isStitchableHFov(double degrees, ImageTypeCode type) {
  if (!std::isfinite(degrees) || degrees < kNarrowestStitchHFov) return false;
  // 180 fails for a normal lens but passes for a fisheye, which may also reach exactly 360.
  return type == ImageType::Normal ? degrees < kNormalBelow : degrees <= kFisheyeUpTo;
}

std::string hfovLimitText(double degrees, ImageTypeCode type) {
  if (isStitchableHFov(degrees, type)) return {};
  std::ostringstream text;
  // Keeps a global locale from changing the decimal point or grouping digits, as in "1,234".
  text.imbue(std::locale::classic());
  text << "The field of view of " << degrees << " degrees cannot be stitched with " << lensName(type)
       << ": it must be at least " << kNarrowestStitchHFov << " and "
       << (type == ImageType::Normal ? "less than " : "at most ")
       << (type == ImageType::Normal ? kNormalBelow : kFisheyeUpTo) << " degrees.";
  return text.str();
}

std::string hfovStitchProblem(double degrees, ImageTypeCode type) {
  const std::string limit = hfovLimitText(degrees, type);
  if (limit.empty()) return {};
  return "#0203007 " + limit +
         " Type the photos' horizontal field of view in HFov on the Source Images page, or choose their lens "
         "type there, and create the panorama again.";
}
