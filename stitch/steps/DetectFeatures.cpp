/*
 * Prepares a photo for key point detection, runs the detection and stores what it found.
 * ExaminePhoto crops, shrinks and greys the photo, evens out a circular fisheye and returns its
 * findings as a value; StorePhotoDetection puts them into the image and deals with progress and
 * cancelling. DetectImageFeatures runs one after the other. Both halves compare a key made from
 * the final picture and the lens values with the one the image holds: when they are equal,
 * detection is skipped and the stored points stay.
 */
#include "stitch/steps/DetectFeatures.h"

#include "photos/OriginalImage.h"
#include "stitch/ChangedPhotos.h"
#include "stitch/jobs/StitchResult.h"
#include "stitch/matching/FisheyeFeatureTransform.h"
#include "stitch/zsift/SiftDetector.h"
#include "stitch/zsift/detectFeatures.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/virProgress.h"

#include <boost/container_hash/hash.hpp>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

bool ComputeDetectionGeometry(int imageType, const CropBlock& crop, int imageWidth,
                              int imageHeight, DetectionGeometry& out) {
  out = DetectionGeometry{};
  if (imageWidth <= 0 || imageHeight <= 0) return false;
  int width = crop.cropWidth;
  int height = crop.cropHeight;
  if (width > 0 && height > 0) {
    // The corner comes from the circle, while the size comes from the crop's own fields. A circle
    // that reaches past the left or top edge starts at 0.
    out.left = std::max(0, static_cast<int>(crop.circleCenterX - crop.circleRadius));
    out.top = std::max(0, static_cast<int>(crop.circleCenterY - crop.circleRadius));
  } else {
    // A record that lens detection never filled: the whole photo.
    width = imageWidth;
    height = imageHeight;
  }
  // A crop that reaches past the photo is cut: with a photo 4000 wide and a left edge at 300, a
  // width of 3900 becomes 3700.
  if (out.left + width > imageWidth) width = imageWidth - out.left;
  if (out.top + height > imageHeight) height = imageHeight - out.top;
  if (width <= 0 || height <= 0) return false;
  out.width = width;
  out.height = height;

  const int allowed = imageType == 3 ? 1024 : 800;
  // The smaller ratio wins so that both sides fit: 4000 x 3000 with a limit of 800 gets min(0.2,
  // 0.267) = 0.2 and becomes 800 x 600.
  if (width > allowed || height > allowed)
    out.scale = std::min(static_cast<double>(allowed) / width, static_cast<double>(allowed) / height);
  // The small addend keeps 801 * (800 / 801) at 800 where the product falls a hair short.
  out.detectWidth = static_cast<int>(width * out.scale + 0.0001);
  out.detectHeight = static_cast<int>(height * out.scale + 0.0001);
  // A very thin crop can shrink to nothing: 8000 x 5 at scale 0.1 has a height of 0.5, cut to 0,
  // and is refused.
  return out.detectWidth > 0 && out.detectHeight > 0;
}

// Averages the red values of the four pixels around a place, which is enough for a grey picture.
// At u = 10.5 columns 10 and 11 are read, at u = 10 columns 9 and 10. The caller keeps u and v
// inside the picture, since x0 and y0 have no upper limit here.
int sampleGrey(const wxImage& image, double u, double v) {
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  const int x1 = std::min(static_cast<int>(u + 0.5), w - 1);
  const int y1 = std::min(static_cast<int>(v + 0.5), h - 1);
  const int x0 = std::max(static_cast<int>(u - 0.5), 0);
  const int y0 = std::max(static_cast<int>(v - 0.5), 0);
  const unsigned char* px = image.GetData();
  auto red = [&](int x, int y) { return static_cast<int>(px[(static_cast<long>(y) * w + x) * 3]); };
  const int sum = red(x0, y0) + red(x1, y0) + red(x0, y1) + red(x1, y1);
  float g = static_cast<float>(sum) * 0.25f;
  if (g > 255.f) g = 255.f;
  return static_cast<int>(g);
}

void ResampleCircularFisheye(const wxImage& source, wxImage& destination, float fov) {
  const int w = destination.GetWidth();
  const int h = destination.GetHeight();
  unsigned char* out = destination.GetData();
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) {
      double u = 0, v = 0;
      FisheyeFeatureTransform::ToFisheye(i, j, u, v, fov, w, h);
      // Places outside the picture take the value at its border. The limits come from the
      // destination, so the source must have the same size.
      u = std::clamp(u, 0.0, static_cast<double>(w - 1));
      v = std::clamp(v, 0.0, static_cast<double>(h - 1));
      const auto g = static_cast<unsigned char>(sampleGrey(source, u, v));
      unsigned char* p = out + (static_cast<long>(j) * w + i) * 3;
      p[0] = p[1] = p[2] = g;
    }
  }
}

std::shared_ptr<const DetectionLook> MakeDetectionLook(const wxImage& grey) {
  constexpr double kLongerSide = 200.0;
  const int w = grey.GetWidth(), h = grey.GetHeight();
  if (w <= 0 || h <= 0) return nullptr;
  // Whole blocks of pixels are averaged: 800 x 600 gives blocks of 4 and a look of 200 x 150 at
  // scale 0.25. With 602 rows the last two fill no block and are left out.
  const int block = std::max(1, static_cast<int>(std::lround(std::max(w, h) / kLongerSide)));
  auto look = std::make_shared<DetectionLook>();
  look->width = std::max(1, w / block);
  look->height = std::max(1, h / block);
  look->scale = 1.0 / block;
  look->grey.assign(static_cast<std::size_t>(look->width) * look->height, 0.f);
  const unsigned char* px = grey.GetData();
  const float share = 1.f / static_cast<float>(block * block);
  for (int y = 0; y < look->height * block && y < h; ++y) {
    float* row = &look->grey[static_cast<std::size_t>(y / block) * look->width];
    const unsigned char* in = px + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < look->width * block && x < w; ++x) row[x / block] += in[3 * x] * share;
  }
  return look;
}

std::size_t DetectionKey(const wxImage& grey, const DetectionParams& params) {
  std::size_t key = 0;
  const auto* data = reinterpret_cast<const char*>(grey.GetData());
  const std::size_t bytes = std::size_t(grey.GetWidth()) * grey.GetHeight() * 3;
  boost::hash_combine(key, std::hash<std::string_view>()(std::string_view(data, bytes)));
  boost::hash_combine(key, grey.GetWidth());
  boost::hash_combine(key, grey.GetHeight());
  boost::hash_combine(key, params.imageType);
  boost::hash_combine(key, params.hfov);
  boost::hash_combine(key, params.scale);
  // Zero stands for "no key" in the comparisons below, so a hash that happens to be 0 becomes 1.
  return key == 0 ? 1 : key;
}

PhotoDetection ExaminePhoto(OriginalImage& image, zsift::SiftDetector* detector) {
  PhotoDetection out;
  // Moves the result out, so each use must return at once and leave out alone afterwards.
  auto fail = [&](std::string reason, int rc = stitch_result::kStepFailed) {
    out.rc = rc;
    out.reason = std::move(reason);
    return std::move(out);
  };
  // The remap reads the file itself: points from pixels the file no longer holds would place
  // the new picture by the old one.
  if (std::string changed = ChangedPhotoReason(image); !changed.empty())
    return fail(changed, stitch_result::kPhotoChanged);
  std::string why;
  std::shared_ptr<wxImage> photo = image.readImage(why);
  if (!photo || !photo->IsOk())
    return fail(why.empty() ? "cannot read the photo " + image.GetFileName().utf8_string() : why);
  DetectionGeometry g;
  if (!ComputeDetectionGeometry(image.getImageType(), image.getCropInfo(), photo->GetWidth(),
                                photo->GetHeight(), g))
    return fail("the crop of " + image.GetFileName().utf8_string() + " lies outside the photo");
  wxImage grey = photo->GetSubImage(wxRect(g.left, g.top, g.width, g.height));
  photo.reset();
  if (g.detectWidth != g.width || g.detectHeight != g.height)
    grey.Rescale(g.detectWidth, g.detectHeight, wxIMAGE_QUALITY_HIGH);
  grey = grey.ConvertToGreyscale(0.299, 0.587, 0.114);

  DetectionParams& params = out.params;
  params.imageType = image.getImageType();
  params.width = g.detectWidth;
  params.height = g.detectHeight;
  params.hfov = image.getHFOV();
  params.scale = g.scale;
  params.cropWidth = g.width;
  params.cropHeight = g.height;

  if (params.imageType == 2) {
    // Resampling reads one picture while it writes the other. A plain assignment of a wxImage
    // would share the pixels, so a real copy is needed.
    const wxImage source = grey.Copy();
    ResampleCircularFisheye(source, grey, static_cast<float>(params.hfov));
  }
  // The points depend on the detection picture and the lens values only: a job that detects
  // the same picture again (a save after its preview) keeps what the last one found.
  out.key = DetectionKey(grey, params);
  // This early return carries the parameters and the key but no points; StorePhotoDetection
  // recognises the equal key and leaves the image's points alone.
  if (out.key != 0 && out.key == image.GetDetectionKey()) return out;
  if (detector) {
    out.points = zsift::detectFeatures(1, grey, *detector);
  } else {
    zsift::SiftDetector fresh;
    out.points = zsift::detectFeatures(1, grey, fresh);
  }
  out.look = MakeDetectionLook(grey);
  out.detected = true;
  return out;
}

int StorePhotoDetection(OriginalImage& image, PhotoDetection&& found, int percent,
                        virProgress* progress, DetectionParams& params, std::string& reason) {
  // Cancelling is tested before the result code, so a cancelled run logs no error for a photo that
  // failed.
  if (progress && progress->IsCancelled()) return stitch_result::kCancelled;
  if (found.rc != stitch_result::kOk) {
    reason = std::move(found.reason);
    ZERIV_ERROR(reason);
    return found.rc;
  }
  // Set before the key is compared, so the caller also gets the parameters when the old points are
  // kept.
  params = found.params;
  // Without this test the empty list of a skipped detection would replace the points the image
  // already has.
  if (found.key != 0 && found.key == image.GetDetectionKey()) {
    if (progress) progress->Update(percent, 1);
    return stitch_result::kOk;
  }
  // A refused report is a cancelled run: there is nobody left to use the points.
  if (progress && !progress->Update(percent, 1)) found.points.clear();
  // What a cancelled detection found is not what the picture holds: keep it from the key.
  if (progress && progress->IsCancelled()) return stitch_result::kCancelled;
  image.SetKeypoints(std::move(found.points), found.key, std::move(found.look));
  return stitch_result::kOk;
}

int DetectImageFeatures(OriginalImage& image, int percent, virProgress* progress,
                        DetectionParams& params, std::string& reason) {
  // Asked here as well, so that a cancelled run does not read and examine the photo first.
  if (progress && progress->IsCancelled()) return stitch_result::kCancelled;
  return StorePhotoDetection(image, ExaminePhoto(image, nullptr), percent, progress, params,
                             reason);
}
