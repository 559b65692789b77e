// The detection step of a stitch job: cut one photo to its crop, shrink it to detection size,
// make it grey (circular fisheyes resampled to an equirectangular view) and store its key
// points in the photo.
#pragma once

#include "photos/CropBlock.h"
#include "photos/DetectionLook.h"
#include "stitch/matching/DetectionParams.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class OriginalImage;
class virProgress;
class wxImage;
namespace zsift {
class KeyPoint;
class SiftDetector;
}  // namespace zsift

// Where the crop lies in the photo and what size it is detected at.
struct DetectionGeometry {
  int left = 0, top = 0, width = 0, height = 0;  // crop rectangle in photo pixels
  double scale = 1.0;                            // detection pixels per crop pixel
  int detectWidth = 0, detectHeight = 0;
};

// Longest detection side: 800, or 1024 for full-frame fisheyes (type 3). A crop block without
// a size means the whole photo. False when the crop lies outside the photo.
bool ComputeDetectionGeometry(int imageType, const CropBlock& crop, int imageWidth,
                              int imageHeight, DetectionGeometry& out);

// A digest of the detection picture (grey, as detected) and the values detection used.
std::size_t DetectionKey(const wxImage& grey, const DetectionParams& params);

// What detecting one photo found, before it is stored in the photo.
struct PhotoDetection {
  int rc = 0;           // stitch_result code; the reason says why when it is not 0
  std::string reason;
  DetectionParams params;
  std::size_t key = 0;  // DetectionKey of the detection picture
  bool detected = false;  // false: the photo's last detection had the key, points are empty
  std::vector<boost::shared_ptr<zsift::KeyPoint>> points;
  std::shared_ptr<const DetectionLook> look;  // made with the points
};

// The grey detection picture made small by whole pixel blocks, about 200 pixels on its longer
// side.
std::shared_ptr<const DetectionLook> MakeDetectionLook(const wxImage& grey);

// Reads, cuts, shrinks and greys the photo and detects its key points, unless the photo's last
// detection had the same key; reports nothing and changes nothing. Safe beside the same call on
// other photos. A null detector means a fresh one; a given one keeps its memory for the next.
PhotoDetection ExaminePhoto(OriginalImage& image, zsift::SiftDetector* detector);

// Stores what ExaminePhoto found as DetectImageFeatures does, with its reports and results.
int StorePhotoDetection(OriginalImage& image, PhotoDetection&& found, int percent,
                        virProgress* progress, DetectionParams& params, std::string& reason);

// Key points stay when the photo's last detection had the same key.
// 0, or stitch_result::kStepFailed with the reason when the photo cannot be read.
int DetectImageFeatures(OriginalImage& image, int percent, virProgress* progress,
                        DetectionParams& params, std::string& reason);

// The mean of the red channel over the up to four pixels around (u, v), 0..255.
int sampleGrey(const wxImage& image, double u, double v);

// Fills destination (same size as source) as an equirectangular view about the optical axis of
// the equidistant fisheye source, fov degrees across.
void ResampleCircularFisheye(const wxImage& source, wxImage& destination, float fov);
