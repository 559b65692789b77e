/*
 * Keeps the photos in a map sorted by path, and the control points in a list that names photos by
 * their position in that map. A position shifts when a photo comes or goes, so AddImage and
 * RemoveImage renumber the points in the same call. Lens settings are copied from the first photo
 * or written to all of them. Replacing, removing or setting points by hand turns autoMatch off,
 * which marks the list as one to keep.
 */
#include "stitch/LmqData.h"

#include "photos/OriginalImage.h"
#include "photos/PanoImage.h"
#include "zeriv_utils/utils.h"

#include <algorithm>

boost::shared_ptr<LmqData> g_lmqData;

namespace {

struct PointXY {
  double x, y;
};

}  // namespace

LmqData::LmqData() = default;

LmqData::~LmqData() { Clear(); }

// Counts through the map in path order, so the cost grows with the number of photos; -1 means the
// path is not loaded.
int LmqData::imageNumber(const wxString& path) const {
  int n = 0;
  for (const auto& entry : images_) {
    if (entry.first == path) return n;
    ++n;
  }
  return -1;
}

bool LmqData::AddImage(OriginalImage* image) {
  if (!image) return false;
  boost::mutex::scoped_lock guard(lock_);
  const wxString path = image->GetFileName();
  // Must come before any change to the image: on false the caller still owns it, with its own lens
  // settings.
  if (images_.count(path)) return false;
  // A photo joins the project's lens: whichever photo sorts first afterwards, the lens that
  // every photo takes from the first stays the one the project had.
  if (!images_.empty()) GetFirstImageLensSettings(image);
  images_.emplace(path, image);
  // Keep existing points on the photos they were made on.
  const auto n = static_cast<std::uint32_t>(imageNumber(path));
  // The number is taken after the insertion, while the points still carry the old ones. With a and
  // c loaded, adding b gives n = 1: points on c go from 1 to 2, and those on a stay at 0.
  for (auto& cp : controlPoints_) {
    if (cp.image1 >= n) ++cp.image1;
    if (cp.image2 >= n) ++cp.image2;
  }
  return true;
}

void LmqData::RemoveImage(const wxString& path) {
  const auto it = images_.find(path);
  if (it == images_.end()) return;
  // The number has to be found while the photo is still in the map; after the erase it would be
  // -1.
  const auto n = static_cast<std::uint32_t>(imageNumber(path));
  delete it->second;
  images_.erase(it);
  ZerivBase::CPVector kept;
  kept.reserve(controlPoints_.size());
  // Works on copies and keeps the survivors. Removing b from a, b, c gives n = 1: a point between
  // 0 and 2 becomes one between 0 and 1, and a point that touches 1 is dropped.
  for (auto cp : controlPoints_) {
    if (cp.image1 == n || cp.image2 == n) continue;
    if (cp.image1 > n) --cp.image1;
    if (cp.image2 > n) --cp.image2;
    kept.push_back(cp);
  }
  controlPoints_.swap(kept);
}

void LmqData::Clear() {
  for (auto& entry : images_) delete entry.second;
  images_.clear();
  controlPoints_.clear();
  delete currentPanorama;
  // Reset so that a second Clear, such as the destructor's, does not delete the panorama twice.
  currentPanorama = nullptr;
}

bool LmqData::Contains(const wxString& path) const { return images_.count(path) != 0; }

OriginalImage* LmqData::FindImage(const wxString& path) const {
  const auto it = images_.find(path);
  return it == images_.end() ? nullptr : it->second;
}

void LmqData::GetImagePaths(wxArrayString& paths) const {
  paths.Clear();
  for (const auto& entry : images_) paths.Add(entry.first);
}

OriginalImage* LmqData::GetFirstImage() const { return images_.empty() ? nullptr : images_.begin()->second; }

bool LmqData::AllImagesSameSize() const {
  // Fewer than two photos count as not the same size, so a true result means there is a pair to
  // compare.
  if (images_.size() < 2) return false;
  const OriginalImage* first = images_.begin()->second;
  for (const auto& entry : images_)
    if (entry.second->getWidth() != first->getWidth() || entry.second->getHeight() != first->getHeight())
      return false;
  return true;
}

std::shared_ptr<wxImage> LmqData::GetImageBitmap(const wxString& path) const {
  OriginalImage* image = FindImage(path);
  return image ? image->getImage() : nullptr;
}

bool LmqData::ApplyLensSettingsToAll(LensSettings s) {
  for (auto& entry : images_) {
    OriginalImage* image = entry.second;
    image->setImageType(s.imageType);
    image->setCropInfo(s.cropBlock);
    image->setVFOV(s.vfov);
    image->setHFOV(s.hfov);
    image->setCircleCenter(s.circleCentreX, s.circleCentreY);
    image->setCircleRadius(s.circleRadius);
  }
  return true;
}

bool LmqData::GetFirstImageLensSettings(OriginalImage* target) const {
  const OriginalImage* first = GetFirstImage();
  if (!target || !first) return false;
  target->setImageType(first->getImageType());
  target->setCropInfo(first->getCropInfo());
  target->setVFOV(first->getVFOV());
  target->setHFOV(first->getHFOV());
  const CropBlock cb = first->getCropInfo();
  // The centre comes from the first photo's crop block, and the cast drops any fraction: 100.7
  // becomes 100.
  target->setCircleCenter(static_cast<int>(cb.circleCenterX), static_cast<int>(cb.circleCenterY));
  target->setCircleRadius(first->getCircleRadius());
  return true;
}

bool LmqData::SetHfovOnAll(double hfov) {
  for (auto& entry : images_) entry.second->setHFOV(hfov);
  return true;
}

bool LmqData::GetFirstImageHfov(double& hfov) const {
  // Set before the check, so a caller that ignores the result reads 0 when no photo is loaded.
  hfov = 0;
  const OriginalImage* first = GetFirstImage();
  if (!first) return false;
  hfov = first->getHFOV();
  return true;
}

bool LmqData::SetFisheyeCircle(int x, int y, double radius, const wxString& path) {
  // An empty path means every photo, and the answer is then true even when none is loaded. A path
  // that is not loaded gives false and changes nothing.
  if (path.empty()) {
    for (auto& entry : images_) {
      entry.second->setCircleCenter(x, y);
      entry.second->setCircleRadius(radius);
    }
    return true;
  }
  OriginalImage* image = FindImage(path);
  if (!image) return false;
  image->setCircleCenter(x, y);
  image->setCircleRadius(radius);
  return true;
}

void LmqData::RotateControlPoints(const wxString& path, int angle) {
  const int n = imageNumber(path);
  if (n < 0) return;
  const OriginalImage* image = FindImage(path);
  // The points turn about the centre of the size the image reports at this moment, so it matters
  // whether the caller turns the photo before or after this call.
  const int w = image->getWidth(), h = image->getHeight();
  const auto un = static_cast<std::uint32_t>(n);
  for (auto& cp : controlPoints_) {
    if (cp.image1 == un) {
      const PointXY p = zeriv_utils::rotatePointAboutCenter(w, h, static_cast<float>(angle), PointXY{cp.x1, cp.y1});
      cp.x1 = p.x;
      cp.y1 = p.y;
    }
    // Not an else: a point may have both ends on this photo, and then both must turn.
    if (cp.image2 == un) {
      const PointXY p = zeriv_utils::rotatePointAboutCenter(w, h, static_cast<float>(angle), PointXY{cp.x2, cp.y2});
      cp.x2 = p.x;
      cp.y2 = p.y;
    }
  }
}

// Leaves autoMatch as it is, unlike the edits below. The image numbers are not checked against the
// loaded photos.
bool LmqData::AddControlPoint(const ZerivBase::ControlPoint& cp) {
  controlPoints_.push_back(cp);
  return true;
}

bool LmqData::ReplaceControlPoint(std::size_t index, const ZerivBase::ControlPoint& cp) {
  if (index >= controlPoints_.size()) return false;
  controlPoints_[index] = cp;
  // A point edited by hand would be lost if the next stitch matched anew.
  autoMatch = false;
  return true;
}

bool LmqData::RemoveControlPoint(std::size_t index) {
  if (index >= controlPoints_.size()) return false;
  controlPoints_.erase(controlPoints_.begin() + static_cast<std::ptrdiff_t>(index));
  autoMatch = false;
  return true;
}

void LmqData::SetControlPoints(const ZerivBase::CPVector& points) {
  controlPoints_ = points;
  autoMatch = false;
}

wxArrayInt LmqData::GetGroupImageIndices(int group) const {
  wxArrayInt result;
  // A negative group becomes a huge unsigned number in the cast, so it fails the range check and
  // gives an empty list. A name in the group that is no longer loaded is listed as -1.
  if (imageGroups.empty() || static_cast<unsigned>(group) >= imageGroups.size()) return result;
  for (const std::string& name : imageGroups[static_cast<unsigned>(group)])
    result.Add(imageNumber(wxString::FromUTF8(name)));
  return result;
}
