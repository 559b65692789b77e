// Finds the picture circle of a fisheye photo (a bright disc on a dark frame) from edges seen
// along every tenth row and column, and derives the crop rectangle around it. Also tells a
// fisheye photo from a normal one by its borders when the kind is not known.
#pragma once

#include "photos/CropBlock.h"

#include <vector>

class FisheyeCircleFinder {
 public:
  struct EdgePoint {
    int x, y;
  };

  FisheyeCircleFinder(int width, int height);

  // rgb: width x height pixels, 3 bytes each, rows without padding; may be null for an image
  // that failed to load. type < 0: classify first.
  void Run(const unsigned char* rgb, int threshold, double hfov, double vfov, int type);

  CropBlock GetCropRecord() const { return cropBlock_; }

  int ClassifyImageType(const unsigned char* rgb, double hfov) const;
  void FindCircle(const unsigned char* rgb, int threshold);
  void ScanEdges(const unsigned char* rgb, int threshold);
  void PruneEdgePoints();
  void PrunePass(int percent);
  void RefineCentre();
  void BuildCropRecord();
  // Where the picture inside the fitted circle ends: the radius at which the lens's dark rim
  // starts, found from the brightness profile along rays from the centre; the fitted radius
  // when the profile shows no rim.
  double PictureRadius(const unsigned char* rgb) const;

  int centreX() const { return centreX_; }
  int centreY() const { return centreY_; }
  double radius() const { return radius_; }
  double hfov() const { return hfov_; }
  double vfov() const { return vfov_; }
  int type() const { return type_; }
  int left() const { return left_; }
  int top() const { return top_; }
  int right() const { return right_; }
  int bottom() const { return bottom_; }
  const std::vector<EdgePoint>& edgePoints() const { return points_; }
  void setEdgePoints(std::vector<EdgePoint> points) { points_ = std::move(points); }
  void setCircle(int x, int y, double r) {
    centreX_ = x;
    centreY_ = y;
    radius_ = r;
  }

 private:
  double spreadAround(int cx, int cy) const;
  void rectangleFromCircle();
  bool usable(const unsigned char* rgb) const { return rgb && width_ >= 2 && height_ >= 2; }

  std::vector<EdgePoint> points_;
  int centreX_ = 0, centreY_ = 0;
  double radius_ = 0;
  int width_, height_;
  double hfov_ = 0, vfov_ = 0;
  int type_ = 0;
  int top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
  CropBlock cropBlock_{};
};
