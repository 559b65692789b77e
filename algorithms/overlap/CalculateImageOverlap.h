// Which fraction of each image lands inside each other image once both are placed in the
// panorama, found by sampling a grid of points through the images' transforms. The
// transforms and the image count are a snapshot of the document at construction.
#pragma once

#include <memory>
#include <vector>

#include "algorithms/PTools/Transform.h"
#include "panodata/PanoramaData.h"

namespace ZerivBase {

class CalculateImageOverlap {
 public:
  explicit CalculateImageOverlap(const PanoramaData& panorama);
  virtual ~CalculateImageOverlap();
  CalculateImageOverlap(const CalculateImageOverlap&) = delete;
  CalculateImageOverlap& operator=(const CalculateImageOverlap&) = delete;

  // Images whose rows computeOverlaps fills; numbers not below the image count are dropped.
  void setImageSubset(const UIntSet& images);
  // steps samples per side, capped by the image's smaller side, at least 2.
  void computeOverlaps(unsigned int steps);

  // 1 for i == j; otherwise the larger of the two directions. 0 for numbers out of range.
  double overlapBetween(unsigned int i, unsigned int j) const;
  // Every other image with a positive overlap; empty for a number out of range.
  UIntSet overlappingImages(unsigned int i) const;

 private:
  std::vector<std::vector<double>> m_overlap;
  std::vector<std::unique_ptr<PTools::Transform>> m_panoToImage;
  std::vector<std::unique_ptr<PTools::Transform>> m_imageToPano;
  unsigned int m_count = 0;
  const PanoramaData& m_panorama;
  UIntSet m_subset;
};

}  // namespace ZerivBase
