// One source photo of the project: its pixels come from the image cache; it carries the lens
// type and values, the crop record with the fisheye circle, the rotation and the feature points.
#pragma once

#include "photos/CropBlock.h"
#include "photos/DetectionLook.h"
#include "photos/ImageBase.h"

#include <boost/shared_ptr.hpp>
#include <wx/gdicmn.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zsift {
class KeyPoint;
}

class OriginalImage : public ImageBase {
 public:
  using KeyPointList = std::vector<boost::shared_ptr<zsift::KeyPoint>>;

  OriginalImage() = default;
  ~OriginalImage() override = default;

  // Lent by the image cache; null (after a message to the user) when the photo is gone or
  // cannot be decoded.
  std::shared_ptr<wxImage> getImage() override;
  // The same, telling nobody: when it is null, why says what is wrong, naming the photo.
  std::shared_ptr<wxImage> readImage(std::string& why);

  // Reads the file again after it changed on disk: new pixels (upright by the file's
  // orientation now, and turned as the user turned the photo), size, EXIF data and stamp, and
  // no feature points. False with the reason, and the
  // image as it was, when the file is gone or cannot be read or kept.
  bool rereadFile(std::string& why);

  // Image type codes of lens detection; 2 and 5 carry a fisheye circle.
  void setImageType(int type) { m_imageType = type; }
  int getImageType() const { return m_imageType; }

  // The whole crop record, circle included.
  void setCropInfo(const CropBlock& block) { m_crop = block; }
  CropBlock getCropInfo() const { return m_crop; }

  void setCircleCenter(int x, int y);
  // The stored centre truncated toward zero.
  wxPoint getCircleCenter() const;
  void setCircleRadius(double radius) { m_crop.circleRadius = radius; }
  double getCircleRadius() const { return m_crop.circleRadius; }

  // Sets the rotation angle from the orientation code (1, 3, 6, 8); other codes keep it.
  void updateRotationAngle();
  // updateRotationAngle, then the angle in whole degrees.
  int getRotationAngle();

  // value 1..8: becomes the orientation code. 90: a quarter turn clockwise; any other value
  // a quarter turn counter-clockwise. With apply the cached pixels, the size, the horizontal
  // field of view and (types 2 and 5) the circle centre follow; without it only the code.
  void rotate(unsigned value, bool apply);

  // Clockwise quarter turns between the pixels as stored and as held, 0 to 3: those that
  // make the photo upright by its file's orientation, then the user's.
  int heldQuarterTurns() const { return m_quarterTurns; }

  KeyPointList GetKeypoints() const { return m_keypoints; }
  // detectionKey sums up the picture and values the points were found with (0: unknown), so
  // that a later detection of the same picture can keep them.
  void SetKeypoints(KeyPointList points, std::size_t detectionKey = 0,
                    std::shared_ptr<const DetectionLook> look = nullptr) {
    m_keypoints = std::move(points);
    m_detectionKey = detectionKey;
    m_look = std::move(look);
  }
  // The detection picture made small, as the points were found on it; null when unknown.
  std::shared_ptr<const DetectionLook> GetDetectionLook() const { return m_look; }
  std::size_t GetDetectionKey() const { return m_detectionKey; }
  // The points were changed in place: they no longer are what detection gave.
  void ForgetDetectionKey() { m_detectionKey = 0; }

 protected:
  // Upright as the file's orientation says, as if turned by rotate: the code follows the turns.
  wxImage heldPicture(const wxImage& stored, int orientation) override;

 private:
  int m_imageType = 0;
  CropBlock m_crop;
  float m_rotationAngle = 0.0f;
  int m_quarterTurns = 0;  // clockwise turns applied to the stored pixels, 0 to 3
  int m_uprightTurns = 0;  // the part of them that the file's orientation asked for
  KeyPointList m_keypoints;
  std::size_t m_detectionKey = 0;
  std::shared_ptr<const DetectionLook> m_look;
};
