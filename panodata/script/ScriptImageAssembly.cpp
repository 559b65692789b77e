/*
 * Builds the source images of a memento from the records collected while a script was read.
 * balanceAndMerge first brings the "i", "o" and comment records together into one record per
 * image. assembleScriptImages then appends the images in order, and applyVariables sets each
 * variable or links it to an image appended before. Fields of view are checked in a second pass,
 * when values and links are in place. On failure the images appended so far stay in the memento,
 * so the caller must discard it.
 */
#include "panodata/script/ScriptImageAssembly.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <sstream>
#include <memory>

#include "panodata/Panorama.h"
#include "zeriv_utils/StitchableFieldOfView.h"
#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace PTScriptParsing {
namespace {

// The image variables that image lines set, in the order they are handled, with the variable
// that a link takes along.
struct KeyGroup {
  // Linked as a whole: a link on one of its keys links the entire variable.
  ImageVariableId id;
  ImageVariableId companion;  // id itself when there is none
};

// IVE_VigCorrMode is the companion of two variables, so a link of either the coefficients or the
// centre shift takes the mode along.
const KeyGroup keyGroups[] = {
    {IVE_HFOV, IVE_HFOV},
    {IVE_EMoRParams, IVE_ResponseType},
    {IVE_ExposureValue, IVE_ExposureValue},
    {IVE_WhiteBalanceRed, IVE_WhiteBalanceRed},
    {IVE_WhiteBalanceBlue, IVE_WhiteBalanceBlue},
    {IVE_Roll, IVE_Roll},
    {IVE_Pitch, IVE_Pitch},
    {IVE_Yaw, IVE_Yaw},
    {IVE_X, IVE_X},
    {IVE_Y, IVE_Y},
    {IVE_Z, IVE_Z},
    {IVE_J, IVE_J},
    {IVE_RadialDistortion, IVE_RadialDistortion},
    {IVE_RadialDistortionCenterShift, IVE_RadialDistortionCenterShift},
    {IVE_Shear, IVE_Shear},
    {IVE_RadialVigCorrCoeff, IVE_VigCorrMode},
    {IVE_RadialVigCorrCenterShift, IVE_VigCorrMode},
};

// The keys of a variable in byte order, as the table builders enter them.
std::vector<std::string> keysOf(ImageVariableId id) {
  // Only the keys are used, not the values, so one default image serves all calls.
  static const SrcPanoImage defaults;
  NamedVariables vars;
  defaults.addVariablesOf(id, vars);
  std::vector<std::string> keys;
  for (const auto& entry : vars) keys.push_back(entry.first);
  return keys;
}

void fail(const std::string& message) {
  zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__, __LINE__,
                               "ZerivBase::PanoramaMemento::loadPTScript", message);
}

// Afterwards imageLines holds the final record of each image. If the "i" and "o" counts differ,
// the longer list replaces the shorter one entirely; with equal counts the "o" record only fills
// gaps. Two "o" lines without any "i" line thus give two images.
void balanceAndMerge(ScriptImageRecords& r) {
  if (r.outputLines.size() > r.imageLines.size())
    r.imageLines = r.outputLines;
  else if (r.outputLines.size() < r.imageLines.size())
    r.outputLines = r.imageLines;
  for (std::size_t i = 0; i < r.imageLines.size(); ++i) {
    ImgInfo& in = r.imageLines[i];
    const ImgInfo& out = r.outputLines[i];
    for (int k = 0; ImgInfo::lineVariableNames[k]; ++k) {
      const std::string key = ImgInfo::lineVariableNames[k];
      // A link of the "i" line wins; only a key without one takes the link of the "o" line,
      // together with its value.
      if (in.links[key] == ImgInfo::noLink && out.links.at(key) >= 0) {
        in.values[key] = out.values.at(key);
        in.links[key] = out.links.at(key);
      }
    }
    if (in.fileName.empty() && !out.fileName.empty()) in.fileName = out.fileName;
    if (in.cropRect.isEmpty() && !out.cropRect.isEmpty()) in.cropRect = out.cropRect;
    if (in.width < 1 && out.width > 0) in.width = out.width;
    if (in.height < 1 && out.height > 0) in.height = out.height;
    if (in.projection < 0 && out.projection > 0) in.projection = out.projection;
  }
  const std::size_t n = r.imageLines.size();
  // File records carry no image number and are matched by position, so they are used only when
  // there is exactly one per image: 2 records for 3 images are all ignored. A record with a name
  // and a positive width overrides the image line.
  if (r.imageFiles.size() == n)
    for (std::size_t i = 0; i < n; ++i)
      if (!r.imageFiles[i].fileName.empty() && r.imageFiles[i].width > 0) {
        r.imageLines[i].fileName = r.imageFiles[i].fileName;
        r.imageLines[i].width = r.imageFiles[i].width;
        r.imageLines[i].height = r.imageFiles[i].height;
      }
  // Matched by position under the same condition on the count.
  if (r.imageComments.size() == n)
    for (std::size_t i = 0; i < n; ++i) {
      r.imageLines[i].cropFactor = r.imageComments[i].cropFactor;
      r.imageLines[i].autoCenterCrop = r.imageComments[i].autoCenterCrop;
      r.imageLines[i].active = r.imageComments[i].active;
    }
}

// Sets or links the variables of image i; false when a link points at an image not yet built.
// Script image n is memento image first + n.
bool applyVariables(const ImgInfo& record, std::size_t first, std::size_t n,
                    PanoramaMemento& memento, const ScriptPosition& position) {
  SrcPanoImage& img = *memento.sourceImages[first + n];
  NamedVariables table;
  initImageLineTable(table);
  // The table must hold every value before the loop below copies single keys from it. A key the
  // record lacks makes at() throw, which ends the reading in loadPTScript.
  for (auto& [key, var] : table) var.setValue(record.values.at(key));
  for (const KeyGroup& group : keyGroups) {
    for (const std::string& key : keysOf(group.id)) {
      const int link = record.links.at(key);
      // A negative link means that the variable has its own value.
      if (link < 0) {
        img.setVar(key, table.at(key).getValue());
        continue;
      }
      // Links count script images, and only images up to n have been appended; a higher number
      // would index past the end of sourceImages. Image 1 linking to image 4 ends here.
      if (static_cast<std::size_t>(link) > n) {
        fail("variables must be linked to an image with a lower number\nnumber links: " +
             std::to_string(link) + " images: " + std::to_string(memento.sourceImages.size()) +
             "\nerror on line " + std::to_string(position.linesRead) + ":\n" + position.lastLine);
        return false;
      }
      SrcPanoImage& target = *memento.sourceImages[first + static_cast<std::size_t>(link)];
      img.linkVariable(group.id, target);
      if (group.companion != group.id) img.linkVariable(group.companion, target);
    }
  }
  return true;
}

// Empty when the image's field of view is one its projection can have; else why not. Straight
// lines see less than half the sphere, a fisheye or a panoramic projection at most the whole.
std::string fieldOfViewProblem(const SrcPanoImage& img) {
  // For a linked variable this is the target's angle, so call it only once the links are set. The
  // projections 0, 2 and 3 have their own limits; the others share the upper limit of 360 degrees.
  const double degrees = img.getHFOV();
  switch (img.getProjection()) {
    case 0: return hfovLimitText(degrees, ImageType::Normal);
    case 2: return hfovLimitText(degrees, ImageType::CircularFisheye);
    case 3: return hfovLimitText(degrees, ImageType::FullFrameFisheye);
    default:
      if (isStitchableHFov(degrees, ImageType::FullFrameFisheye)) return {};
      std::ostringstream text;
      // Keeps the decimal point in the message whatever the global locale is.
      text.imbue(std::locale::classic());
      text << "The field of view of " << degrees << " degrees cannot be stitched: it must be at least "
           << kNarrowestStitchHFov << " and at most 360 degrees.";
      return text.str();
  }
}

}  // namespace

std::string absoluteImageName(const std::string& name, const std::string& prefix) {
  // The separator is required: "C:a.jpg" counts as relative and gets the prefix.
  const bool drive = name.size() > 2 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
  const bool network = name.compare(0, 2, "\\\\") == 0;
  const bool rooted = !name.empty() && name[0] == '/';
  // No separator is inserted, so the prefix must bring its own: "/p/" and "a.jpg" give "/p/a.jpg".
  return drive || network || rooted ? name : prefix + name;
}

bool assembleScriptImages(ScriptImageRecords& records, const std::string& prefix,
                          PanoramaMemento& memento, const ScriptPosition& position) {
  balanceAndMerge(records);
  // Script image n becomes memento image first + n; for a new memento first is 0.
  const std::size_t first = memento.sourceImages.size();
  for (std::size_t n = 0; n < records.imageLines.size(); ++n) {
    const ImgInfo& record = records.imageLines[n];
    if (record.width <= 0 || record.height <= 0) {
      fail("image " + std::to_string(n) + " has no valid size (" + std::to_string(record.width) +
           " x " + std::to_string(record.height) + ")");
      return false;
    }
    memento.sourceImages.push_back(std::make_unique<SrcPanoImage>());
    SrcPanoImage& img = *memento.sourceImages.back();
    img.setFilename(absoluteImageName(record.fileName, prefix));
    img.setSize(vigra::Size2D(record.width, record.height));
    if (!applyVariables(record, first, n, memento, position)) return false;

    img.setProjection(record.projection);
    img.setCropFactor(record.cropFactor);
    img.setVigCorrMode(record.vignettingMode);
    img.setFlatfieldFilename(record.flatfieldFileName);
    img.setResponseType(record.responseType);
    img.setAutoCenterCrop(record.autoCenterCrop);
    img.setActive(record.active);
    if (!record.cropRect.isEmpty()) {
      // Asked only after setProjection, since the answer depends on the projection.
      img.setCropMode(img.isCircularCropProjection() ? 2 : 1);
      img.setCropRect(vigra::Rect2D(record.cropRect.left, record.cropRect.top,
                                    record.cropRect.right, record.cropRect.bottom));
    }
    // Corners a little outside the image are kept: masks are often drawn past the edge.
    constexpr int margin = 90;
    // Adds in long long and caps at the int maximum, because a side near that maximum would
    // overflow. A width of 4000 gives 4090, so corners from -90 to 4090 are kept.
    const auto grown = [](int side) {
      return static_cast<int>(std::min<long long>(static_cast<long long>(side) + margin,
                                                  std::numeric_limits<int>::max()));
    };
    for (const ImageMask& mask : records.masks) {
      if (mask.getImageNumber() != n) continue;
      // Clips a copy, so the collected record stays as read; a mask that clipToRect rejects is not
      // added.
      ImageMask clipped = mask;
      if (clipped.clipToRect(-margin, -margin, grown(record.width), grown(record.height)))
        img.addMask(clipped);
    }
  }
  // Links are set by now: a linked image shows its target's angle.
  for (std::size_t n = first; n < memento.sourceImages.size(); ++n) {
    const std::string problem = fieldOfViewProblem(*memento.sourceImages[n]);
    if (problem.empty()) continue;
    fail("image " + std::to_string(n - first) + ": " + problem);
    return false;
  }
  // A selection that already has one entry per image comes from the optimise lines and is kept;
  // otherwise each image starts with an empty set.
  if (memento.sourceImages.size() != memento.optimizeSelection.size())
    memento.optimizeSelection.assign(memento.sourceImages.size(), std::set<std::string>());
  return true;
}

}  // namespace PTScriptParsing
}  // namespace ZerivBase
