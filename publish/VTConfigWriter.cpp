/*
 * Turns the publish parameters into the viewer's configuration script. build starts an empty root
 * and addVT hangs two branches on it: fixed window settings, and one panorama with its face lists,
 * view limits and preview. Most add members fill a local value and store it in the parent as their
 * last step; the store copies, so anything added to the local value afterwards would be lost. File
 * paths come from the TourNames functions, which keeps them equal to the names used for the
 * written files.
 */
#include "publish/VTConfigWriter.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include <json/writer.h>

#include "publish/TourNames.h"

namespace {

// The position is the face number in the file name, so reordering this table would label the image
// files with the wrong sides.
const char* const kFaceTypes[6] = {"right", "front", "left", "backend", "top", "bottom"};
const char* const kViewNames[3] = {"VTmin", "VTinit", "VTmax"};

// Truncated toward zero, in decimal; a value that is not finite gives 0.
std::string degrees(double value) {
  // Has to come before the clamping: NaN passes through no meaningful comparison, and converting
  // it to int is undefined.
  if (!std::isfinite(value)) return "0";
  double v = std::trunc(value);
  // The clamp keeps the cast to int defined. 1e12 becomes "2147483647", while -89.9 is merely cut
  // to "-89".
  v = std::max(v, static_cast<double>(std::numeric_limits<int>::min()));
  v = std::min(v, static_cast<double>(std::numeric_limits<int>::max()));
  return std::to_string(static_cast<int>(v));
}

// The fixed attributes of one part of the tree, as a table of names and values.
void assign(Json::Value& target,
            std::initializer_list<std::pair<const char*, const char*>> attributes) {
  // Indexing creates a missing member and turns a null value into an object, so callers can pass a
  // member that does not exist yet.
  for (const auto& [name, value] : attributes) target[name] = value;
}

}  // namespace

std::string VTConfigWriter::build(const Html5PublishParams& params) const {
  Json::Value root(Json::objectValue);
  addVT(root, params);
  Json::StyledWriter writer;
  // The JSON library keeps object members sorted by key, so the order of the add calls does not
  // show in the text; only the order within arrays does.
  return "var VTconfig=" + writer.write(root);
}

void VTConfigWriter::addVT(Json::Value& root, const Html5PublishParams& params) const {
  Json::Value vt(Json::objectValue);
  addSystemInfo(vt);
  addPanoramaSet(vt, params);
  root["VT"] = vt;
}

void VTConfigWriter::addSystemInfo(Json::Value& vt) const {
  Json::Value info(Json::objectValue);
  assign(info["attributes"], {{"VTisRejusted", "true"}, {"VTwidth", "800"}, {"VTheight", "600"},
                              {"VTmode", "fullscreen"}, {"VTtype", ""}, {"VTbgcolor", "#FFFFFF"},
                              {"VTtitle", "Made in qv"}, {"VTbgimage", ""}});
  addViewerPort(info);
  vt["SystemInfo"] = info;
}

void VTConfigWriter::addViewerPort(Json::Value& systemInfo) const {
  Json::Value port(Json::objectValue);
  // A reference into port, so it must be filled, WinInfo included, before port is copied into
  // systemInfo below.
  Json::Value& a = port["attributes"];
  assign(a, {{"VTtype", "mainwindow"}, {"VTwidth", "800"}, {"VTheight", "600"}, {"VTleft", "0"},
             {"VTtop", "0"}, {"VTbgcolor", "#000000"}, {"VTbgimage", ""}, {"VTzindex", "0"}});
  // WinInfo goes inside the attributes object, not beside it.
  addWinInfo(a);
  systemInfo["ViewerPort"] = port;
}

void VTConfigWriter::addWinInfo(Json::Value& attributes) const {
  assign(attributes["WinInfo"], {{"WinId", "ShowWindow"}, {"WinPos", "absolute"},
                                 {"zIndex", "10002"}, {"WinDisplay", "none"},
                                 {"VTloadimg", "VTimages/loading.gif"}});
}

void VTConfigWriter::addPanoramaSet(Json::Value& vt, const Html5PublishParams& params) const {
  Json::Value set(Json::objectValue);
  // The viewer's tree holds a list here, even though just one panorama is added.
  set["Panorama"] = Json::Value(Json::arrayValue);
  addPanorama(set, params);
  vt["PanoramaSet"] = set;
}

void VTConfigWriter::addPanorama(Json::Value& set, const Html5PublishParams& params) const {
  Json::Value pano(Json::objectValue);
  Json::Value& a = pano["attributes"];
  a["VTid"] = "vid";
  a["VTmode"] = "standard";
  a["VTspeed"] = "10";
  addImages(pano, params);
  addPanoProperty(pano, params);
  addPreview(pano, params);
  set["Panorama"].append(pano);
}

void VTConfigWriter::addImages(Json::Value& pano, const Html5PublishParams& params) const {
  Json::Value images(Json::objectValue);
  addMobileImages(images, params);
  addPcImages(images, params);
  images["attributes"]["VTtype"] = "Cube";
  pano["VTimages"] = images;
}

void VTConfigWriter::addMobileImages(Json::Value& images,
                                     const Html5PublishParams& params) const {
  addFaceList(images["VTmoblie"], params, "Iphone");
}

void VTConfigWriter::addPcImages(Json::Value& images, const Html5PublishParams& params) const {
  addFaceList(images["VTpc"], params, "Ipad");
}

// Both device lists have the same six names and differ only in the folder. The position in the
// array equals the face number.
void VTConfigWriter::addFaceList(Json::Value& list, const Html5PublishParams& params,
                                 const std::string& folder) const {
  const std::string name = tourBaseName(params.tourName);
  const std::string ext = tourFaceExtension(params.panoPath);
  Json::Value faces(Json::arrayValue);
  for (int i = 0; i < 6; ++i) {
    Json::Value face(Json::objectValue);
    addFaceAttributes(face, name, folder, ext, i);
    faces.append(face);
  }
  list["VTimage"] = faces;
}

void VTConfigWriter::addFaceAttributes(Json::Value& face, const std::string& name,
                                       const std::string& folder, const std::string& ext,
                                       int index) const {
  Json::Value& a = face["attributes"];
  // index must be 0 to 5, as the loop in addFaceList ensures; there is no check here.
  a["VTtype"] = kFaceTypes[index];
  // Tour "Lobby.old" with panorama "a/pano.PNG", folder "Ipad" and index 2 gives
  // "VTscene/Lobby/Ipad/Lobby_2.PNG", labelled "left".
  a["VTpath"] = "VTscene/" + name + "/" + folder + "/" + name + "_" + std::to_string(index) +
                "." + ext;
}

void VTConfigWriter::addPanoProperty(Json::Value& pano, const Html5PublishParams& params) const {
  Json::Value property(Json::objectValue);
  property["attributes"]["VTtype"] = "custom";
  for (int k = 0; k < 3; ++k) {
    // Each range is read as minimum, initial, maximum. A short one is filled with 0: {-180, 10}
    // gives VTmin "-180", VTinit "10" and VTmax "0".
    const auto at = [k](const std::vector<double>& r) {
      return static_cast<std::size_t>(k) < r.size() ? r[k] : 0.0;
    };
    addViewValues(property, at(params.panRange), at(params.tiltRange), at(params.fovRange), k);
  }
  pano["PanoPoperty"] = property;
}

void VTConfigWriter::addViewValues(Json::Value& property, double pan, double tilt, double fov,
                                   int index) const {
  // index must be 0 to 2. Indexing creates the named view on its first use.
  Json::Value& a = property[kViewNames[index]]["attributes"];
  a["VTpan"] = degrees(pan);
  a["VTtilt"] = degrees(tilt);
  a["VTfov"] = degrees(fov);
}

void VTConfigWriter::addPreview(Json::Value& pano, const Html5PublishParams& params) const {
  // The preview is a ".jpg" whatever extension the faces have.
  pano["VTpreview"]["attributes"]["VTpath"] =
      "VTscene/" + tourBaseName(params.tourName) + "/preview.jpg";
}
