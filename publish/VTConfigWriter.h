// Builds "VTConfig.js", the configuration script that the tour's viewer reads: a JSON tree
// assigned to the variable VTconfig. Every leaf is a string. Each add member adds one part of
// the tree to the object it is given; the writer keeps no state.
#pragma once

#include <string>

#include <json/value.h>

#include "publish/Html5PublishParams.h"

class VTConfigWriter {
 public:
  // "var VTconfig=" followed by the styled JSON text of the tree.
  std::string build(const Html5PublishParams& params) const;

  void addVT(Json::Value& root, const Html5PublishParams& params) const;
  void addSystemInfo(Json::Value& vt) const;
  void addViewerPort(Json::Value& systemInfo) const;
  void addWinInfo(Json::Value& viewerPortAttributes) const;
  void addPanoramaSet(Json::Value& vt, const Html5PublishParams& params) const;
  void addPanorama(Json::Value& panoramaSet, const Html5PublishParams& params) const;
  void addImages(Json::Value& panorama, const Html5PublishParams& params) const;
  void addMobileImages(Json::Value& images, const Html5PublishParams& params) const;
  void addPcImages(Json::Value& images, const Html5PublishParams& params) const;
  void addFaceList(Json::Value& list, const Html5PublishParams& params,
                   const std::string& folder) const;
  void addFaceAttributes(Json::Value& face, const std::string& name, const std::string& folder,
                         const std::string& ext, int index) const;
  void addPanoProperty(Json::Value& panorama, const Html5PublishParams& params) const;
  // index 0, 1, 2: "VTmin", "VTinit", "VTmax".
  void addViewValues(Json::Value& property, double pan, double tilt, double fov, int index) const;
  void addPreview(Json::Value& panorama, const Html5PublishParams& params) const;
};
