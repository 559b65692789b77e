/*
 * Turns a photo's pixels upright, rotates them on request and rereads them from disk, while the
 * pixels themselves stay in the shared image cache under the file name. Two counters, modulo 4,
 * link these steps: m_uprightTurns holds the clockwise turns the file's orientation asked for,
 * m_quarterTurns those turns plus the user's own. heldPicture sets both, rotate advances the
 * second, and rereadFile uses their difference to put the user's turns back on fresh pixels.
 */
#include "photos/OriginalImage.h"

#include "photos/ExifOrientation.h"
#include "photos/ImageCache.h"
#include "photos/ImageFile.h"
#include "photos/PhotoFailureText.h"
#include "photos/PhotoOrientation.h"
#include "zeriv_utils/utils.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// Orientation code after a quarter turn: [code] for a clockwise turn, and counter-clockwise.
constexpr int kClockwise[9] = {0, 8, 7, 6, 5, 2, 1, 4, 3};
// The inverse of kClockwise: 1 goes to 8 clockwise, and 8 comes back to 1 here. Index 0 is only
// filler, as codes start at 1.
constexpr int kCounterClockwise[9] = {0, 6, 5, 8, 7, 4, 3, 2, 1};

bool isOrientationCode(long code) { return code >= 1 && code <= 8; }

// The unmirrored codes, the only ones quarter turns can reach from code 1.
bool isTurnCode(int code) { return code == 1 || code == 3 || code == 6 || code == 8; }

// The stored pixels turned clockwise by the given quarter turns (0 to 3).
wxImage turnedClockwise(const wxImage& stored, int quarterTurns) {
  switch (quarterTurns) {
    case 1: return stored.Rotate90(true);
    case 2: return stored.Rotate180();
    case 3: return stored.Rotate90(false);
    // A plain wxImage copy, so with no turn the result shares its pixel buffer with the argument.
    default: return stored;
  }
}

// The code of pixels turned clockwise from those of code 1.
int codeAfterClockwiseTurns(int quarterTurns) {
  int code = 1;
  // One turn gives 8, two give 3, three give 6.
  for (int i = 0; i < quarterTurns; ++i) code = kClockwise[code];
  return code;
}

int truncateToInt(double v) {
  // Casting NaN or an out-of-range double to int is undefined, hence the checks before the cast.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

struct CentrePoint {
  double x, y;
};

}  // namespace

std::shared_ptr<wxImage> OriginalImage::getImage() {
  return ImageCache::getInstance()->getImage(m_fileName);
}

std::shared_ptr<wxImage> OriginalImage::readImage(std::string& why) {
  return ImageCache::getInstance()->getImage(m_fileName, &why);
}

wxImage OriginalImage::heldPicture(const wxImage& stored, int orientation) {
  const int turns = quarterTurnsToUpright(orientation);
  wxImage held = turnedClockwise(stored, turns);
  // A failed turn hands back the stored pixels and leaves the counters and the code untouched.
  if (!held.IsOk()) return stored;
  m_uprightTurns = m_quarterTurns = turns;
  m_orientation = codeAfterClockwiseTurns(turns);
  return held;
}

bool OriginalImage::rereadFile(std::string& why) {
  const FileStamp stamp = StampOfFile(m_fileName);
  if (!stamp.exists) {
    why = PhotoMissingText(m_fileName);
    return false;
  }
  wxImage picture;
  why.clear();
  if (!loadImageFile(m_fileName, picture, &why)) {
    if (why.empty()) why = PhotoUnreadableText(m_fileName);
    return false;
  }
  // The file may now say another orientation; the user's own turns stay on top of it.
  Exiv2::ExifData exif = exifOfFile();
  const int orientation = photoOrientation(picture, m_fileName, exif);
  // A stamp that differs from the one taken before decoding means pixels and Exif data may come
  // from different contents.
  if (StampOfFile(m_fileName) != stamp) {
    why = PhotoChangedWhileReadText(m_fileName);
    return false;
  }
  const int uprightTurns = quarterTurnsToUpright(orientation);
  // With m_quarterTurns 2, m_uprightTurns 1 and a file now needing 0, this gives (0 + 2 - 1 + 4) %
  // 4 = 1, the user's single turn. Adding 4 keeps the sum from going negative.
  const int turns = (uprightTurns + m_quarterTurns - m_uprightTurns + 4) % 4;
  picture = turnedClockwise(picture, turns);
  // The members below change only once the cache has taken the picture, so a failure leaves them
  // as they were.
  if (!picture.IsOk() || !ImageCache::getInstance()->replaceImage(m_fileName, picture, why)) {
    if (why.empty()) why = PhotoUnreadableText(m_fileName);
    return false;
  }
  m_width = picture.GetWidth();
  m_height = picture.GetHeight();
  m_loadedStamp = stamp;
  m_exif = std::move(exif);
  m_uprightTurns = uprightTurns;
  m_quarterTurns = turns;
  if (isTurnCode(m_orientation)) m_orientation = codeAfterClockwiseTurns(turns);
  SetKeypoints({});
  return true;
}

void OriginalImage::setCircleCenter(int x, int y) {
  m_crop.circleCenterX = x;
  m_crop.circleCenterY = y;
}

wxPoint OriginalImage::getCircleCenter() const {
  return wxPoint(truncateToInt(m_crop.circleCenterX), truncateToInt(m_crop.circleCenterY));
}

void OriginalImage::updateRotationAngle() {
  switch (m_orientation) {
    case 1: m_rotationAngle = 0.0f; break;
    case 3: m_rotationAngle = 180.0f; break;
    case 6: m_rotationAngle = 90.0f; break;
    case 8: m_rotationAngle = 270.0f; break;
    // The angle keeps its previous value here.
    default: break;  // mirrored codes have no pure rotation
  }
}

int OriginalImage::getRotationAngle() {
  updateRotationAngle();
  return static_cast<int>(m_rotationAngle);
}

void OriginalImage::rotate(unsigned value, bool apply) {
  const bool clockwise = value == 90;
  const int oldCode = m_orientation;
  // Values 1 to 8 set the code directly; otherwise 90 steps it clockwise and anything else
  // counter-clockwise.
  if (isOrientationCode(value))
    m_orientation = static_cast<int>(value);
  else if (isOrientationCode(m_orientation))
    m_orientation = clockwise ? kClockwise[m_orientation] : kCounterClockwise[m_orientation];
  if (!apply) return;

  std::shared_ptr<wxImage> image = getImage();
  if (!image) return;
  wxImage turned = image->Rotate90(clockwise);
  image.reset();
  if (!turned.IsOk() || !updateCachedImage(turned)) {
    // The cache still holds the unturned pixels: the code must keep describing them.
    m_orientation = oldCode;
    return;
  }
  // Three clockwise turns equal one counter-clockwise.
  m_quarterTurns = (m_quarterTurns + (clockwise ? 1 : 3)) % 4;
  m_width = turned.GetWidth();
  m_height = turned.GetHeight();
  // The new height is the old width, so the angle scales with the width: 3000x2000 at 60 degrees
  // becomes 2000x3000 at 40.
  m_hfov = static_cast<double>(m_width) * m_hfov / static_cast<double>(m_height);
  if (m_imageType == 2 || m_imageType == 5) {
    const CentrePoint moved = zeriv_utils::rotatePointAboutCenter(
        m_width, m_height, 360.0f - static_cast<float>(value),
        CentrePoint{m_crop.circleCenterX, m_crop.circleCenterY});
    m_crop.circleCenterX = moved.x;
    m_crop.circleCenterY = moved.y;
  }
}
