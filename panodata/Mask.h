// A mask polygon on one source image and its geometry (box, point test, clipping).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <vigra/diff2d.hxx>

#include "panodata/DoublePoint.h"

namespace ZerivBase {

class ImageMask {
 public:
  enum MaskType : std::int32_t {
    Negative = 0,       // left out of its own image
    Positive = 1,       // its image wins over the images that overlap it
    StackNegative = 2,  // left out of every image of its stack
    StackPositive = 3,  // as Positive, images of its stack excepted
    LensNegative = 4,   // left out of every image of its lens
  };

  ImageMask() = default;
  ImageMask(const ImageMask&) = default;
  // Recomputes the box from the copied corners.
  ImageMask& operator=(ImageMask other);

  std::int32_t getMaskType() const { return type_; }
  void setMaskType(std::int32_t type) { type_ = type; }
  bool isPositive() const { return type_ == Positive || type_ == StackPositive; }

  std::uint32_t getImageNumber() const { return imageNumber_; }
  void setImageNumber(std::uint32_t number) { imageNumber_ = number; }

  bool isInverted() const { return invert_; }
  void setInverted(bool invert) { invert_ = invert; }

  std::vector<DoublePoint> getPoints() const { return points_; }
  const std::vector<DoublePoint>& points() const { return points_; }
  void setPoints(const std::vector<DoublePoint>& points);

  const vigra::Rect2D& getBoundingBox() const { return boundingBox_; }
  // The corners' box grown by 2 pixels on every side; unchanged without corners.
  void calcBoundingBox();

  // Non-zero exactly when the polygon encloses the point.
  int windingNumber(double x, double y) const;
  // Whether the mask covers the point; never true outside the box, inverted or not.
  bool isInside(double x, double y) const;

  // Both keep the box; true when at least 3 corners remain.
  bool clipToRect(int left, int top, int right, int bottom);
  bool clipToCircle(double centreX, double centreY, double radius);

  // Adds corners so that no edge is longer than maxDistance; recomputes the box.
  void subSample(double maxDistance);

  // +1 or -1 by the direction a simple polygon runs; 0 below 3 corners.
  int turningNumber() const;

  // The corners of a script's mask line ("x1 y1 x2 y2 ..."); false for a text that holds
  // fewer than 3 corners. The polygon line of the script for image newImgNr.
  bool parsePolygonString(const std::string& text);
  void printPolygonLine(std::ostream& o, unsigned int newImgNr) const;

 private:
  std::int32_t type_ = Negative;
  std::vector<DoublePoint> points_;
  std::uint32_t imageNumber_ = 0;
  bool invert_ = false;
  vigra::Rect2D boundingBox_;
};

}  // namespace ZerivBase
