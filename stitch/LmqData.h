// The user's current project: the loaded photos with their lens settings and feature points,
// the control points, the image groups of the last optimisation and the panorama on show.
// An image's number is its position in path order; every part of the program uses it.
#pragma once

#include "photos/CropBlock.h"
#include "panodata/ControlPoint.h"

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OriginalImage;
class PanoImage;
class wxImage;

struct LensSettings {
  double hfov = 0;
  double vfov = 0;
  int imageType = 0;
  int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
  CropBlock cropBlock{};
  int circleCentreX = 0, circleCentreY = 0;
  double circleRadius = 0;
};

class LmqData {
 public:
  LmqData();
  ~LmqData();
  LmqData(const LmqData&) = delete;
  LmqData& operator=(const LmqData&) = delete;

  // Takes ownership unless the path is already there (false: the caller keeps the object).
  // Control points of the images that now sort after it are renumbered.
  // A photo added to a store that holds photos takes their lens settings (those of image 0).
  bool AddImage(OriginalImage* image);
  // Deletes the image; its control points go, and those of later images are renumbered.
  void RemoveImage(const wxString& path);
  // Deletes every image, every control point and the panorama; groups and the auto-match
  // flag stay.
  void Clear();
  bool Contains(const wxString& path) const;
  OriginalImage* FindImage(const wxString& path) const;
  void GetImagePaths(wxArrayString& paths) const;
  OriginalImage* GetFirstImage() const;
  bool AllImagesSameSize() const;
  std::shared_ptr<wxImage> GetImageBitmap(const wxString& path) const;
  std::size_t ImageCount() const { return images_.size(); }
  const std::map<wxString, OriginalImage*>& Images() const { return images_; }

  bool ApplyLensSettingsToAll(LensSettings settings);
  bool GetFirstImageLensSettings(OriginalImage* target) const;
  bool SetHfovOnAll(double hfov);
  bool GetFirstImageHfov(double& hfov) const;
  bool SetFisheyeCircle(int x, int y, double radius, const wxString& path);
  void RotateControlPoints(const wxString& path, int angle);

  ZerivBase::CPVector GetControlPoints() const { return controlPoints_; }
  bool AddControlPoint(const ZerivBase::ControlPoint& cp);
  bool ReplaceControlPoint(std::size_t index, const ZerivBase::ControlPoint& cp);
  bool RemoveControlPoint(std::size_t index);
  void SetControlPoints(const ZerivBase::CPVector& points);
  wxArrayInt GetGroupImageIndices(int group) const;

  PanoImage* currentPanorama = nullptr;  // owned
  bool autoMatch = true;
  // The seed of every pair's homography filter; none: the time in seconds when the pair is
  // matched, so that runs differ. A run given one repeats exactly.
  std::optional<std::uint32_t> matchSeed;
  std::vector<std::vector<std::string>> imageGroups;

 private:
  int imageNumber(const wxString& path) const;

  boost::mutex lock_;
  std::map<wxString, OriginalImage*> images_;
  ZerivBase::CPVector controlPoints_;
};

// The project the user works on; empty until images are loaded.
extern boost::shared_ptr<LmqData> g_lmqData;
