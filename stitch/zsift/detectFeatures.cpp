/*
 * Turns a wxImage into a list of KeyPoint objects through a SiftDetector. The overload with
 * progress reports first, then builds a detector for this one call and hands over to the other
 * overload, which fills the detector's input image, runs it and copies out the features.
 */
#include "stitch/zsift/detectFeatures.h"

#include <wx/image.h>

#include "stitch/zsift/SiftDetector.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/virProgress.h"

namespace zsift {

std::vector<boost::shared_ptr<KeyPoint>> detectFeatures(int imageIndex, const wxImage& image,
                                                        int percent, virProgress* progress) {
  std::vector<boost::shared_ptr<KeyPoint>> result;
  // A refused report is a cancelled run: there is nobody left to use the points.
  if (progress && !progress->Update(percent, 1)) return result;
  // Built only after the report was accepted, so a cancelled run costs no detector.
  SiftDetector detector;
  return detectFeatures(imageIndex, image, detector);
}

std::vector<boost::shared_ptr<KeyPoint>> detectFeatures(int imageIndex, const wxImage& image,
                                                        SiftDetector& detector) {
  std::vector<boost::shared_ptr<KeyPoint>> result;
  if (!image.IsOk() || !image.GetData()) {
    ZERIV_ERROR("no picture to detect key points in (image " << imageIndex << ")");
    return result;
  }
  const int rows = image.GetHeight();
  const int cols = image.GetWidth();
  SiftImage* grey = &detector.InputImage(rows, cols);
  const unsigned char* rgb = image.GetData();
  for (int r = 0; r < rows; ++r) {
    float* out = grey->row(r);
    // Three bytes per pixel, red first: with cols 100, row 1, column 2 reads byte 306. The cast
    // keeps the index from overflowing int.
    for (int c = 0; c < cols; ++c) out[c] = rgb[(static_cast<std::size_t>(r) * cols + c) * 3];
  }
  // A null list head skips the loop, giving an empty result.
  for (const SiftFeature* f = detector.Detect(*grey); f; f = f->next) {
    auto kp = boost::shared_ptr<KeyPoint>(new KeyPoint);
    kp->x = f->col;
    kp->y = f->row;
    kp->detX = f->col;
    kp->detY = f->row;
    kp->scale = f->scale;
    kp->orientation = f->orientation;
    kp->imageIndex = imageIndex;
    kp->SetDescriptor(f->descriptor, SiftFeature::kDescriptorLength);
    result.push_back(kp);
  }
  return result;
}

}  // namespace zsift
