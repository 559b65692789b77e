/*
 * Searches small copies of the photos for marks, turns each photo's pixel mask into polygons at
 * full photo size and adds them as negative masks. Meanwhile it builds one line of text that is
 * both logged and returned. The marks, the masks and the frame size come from one search and share
 * the small pixel grid, so outlines and areas are scaled up before use, while the listed marks
 * keep their small coordinates.
 */
#include "stitch/steps/CameraMarksStep.h"

#include "panodata/Mask.h"
#include "panodata/Panorama.h"
#include "stitch/marks/CameraMarks.h"
#include "stitch/marks/MaskOutline.h"
#include "stitch/steps/SamplePictures.h"
#include "stitch/steps/StitchDocument.h"

#include <wx/log.h>

#include <cstdio>
#include <filesystem>

namespace {

// Fine enough for a stamp's strokes and a speck of dust, small enough to read fast.
constexpr int kMarkWidth = 640;
// Picture pixels an outline may cut into a mask: the masks carry a margin of two.
constexpr double kOutlineTolerance = 0.7;

std::string nameOf(const ZerivBase::SrcPanoImage& image) {
  return std::filesystem::path(image.getFilename()).filename().string();
}

}  // namespace

std::string LeaveOutCameraMarks(StitchDocument& document) {
  ZerivBase::Panorama* pano = document.GetPanorama();
  // Without a panorama or images the answer is an empty string and nothing is logged.
  if (!pano || pano->getImageCount() == 0) return {};
  const auto pictures = ReadSamplePictures(*pano, kMarkWidth);
  const FoundMarks found = findCameraMarks(*pano, PicturePointers(pictures));

  char text[256];
  std::string line;
  if (found.marks.empty()) {
    std::snprintf(text, sizeof text, "No marks of the camera found in %zu views", found.views);
    line = text;
    if (found.sceneAreas > 0)
      line += " (" + std::to_string(found.sceneAreas) +
              (found.sceneAreas == 1 ? " area repeats" : " areas repeat") +
              " at the same pixels, but the other photos show it there too: scene, kept)";
    line += ".";
    wxLogMessage("%s", wxString::FromUTF8(line));
    return line;
  }
  std::snprintf(text, sizeof text, "The camera's own marks, left out of the panorama: %zu found at the same pixels of %zu views:",
                found.marks.size(), found.views);
  line = text;
  constexpr std::size_t kListed = 8;
  // Of 11 marks the first 8 are described and the line ends with "and 3 more"; the masks below
  // still cover what was found for every mark.
  for (std::size_t k = 0; k < found.marks.size() && k < kListed; ++k) {
    const CameraMark& m = found.marks[k];
    std::snprintf(text, sizeof text, "%s %d x %d at (%d, %d) of the %d x %d frame%s", k ? ";" : "", m.right - m.left,
                  m.bottom - m.top, m.left, m.top, found.width, found.height,
                  m.compared ? ", unlike what the other photos show there" : ", by its own structure");
    line += text;
  }
  if (found.marks.size() > kListed) line += "; and " + std::to_string(found.marks.size() - kListed) + " more";
  line += ". Photo pixels covered:";
  bool first = true;
  for (unsigned i = 0; i < found.masks.size() && i < pano->getImageCount(); ++i) {
    const auto& mask = found.masks[i];
    if (mask.empty()) continue;
    ZerivBase::SrcPanoImage image = pano->imageCopy(i);
    // The two directions are scaled separately, as the small height may be rounded. For a photo
    // 6400 wide and a frame 640 wide, x = 12.5 becomes 125.
    const double sx = static_cast<double>(image.getSize().x) / found.width;
    const double sy = static_cast<double>(image.getSize().y) / found.height;
    std::size_t set = 0;
    for (std::uint8_t v : mask) set += v;
    // Starting from the masks the photo already has keeps them when the list is set again.
    ZerivBase::ImageMaskVector masks = image.getMasks();
    for (auto& outline : OutlinesOf(mask, found.width, found.height, kOutlineTolerance)) {
      for (auto& p : outline) p = {p.x * sx, p.y * sy};
      ZerivBase::ImageMask polygon;
      polygon.setPoints(outline);
      polygon.setMaskType(ZerivBase::ImageMask::Negative);
      polygon.setImageNumber(i);
      masks.push_back(polygon);
    }
    // Each photo's marks are its own, whatever its lens shares. The remap's change finishing
    // makes them the photo's active masks.
    pano->unlinkMasks(i);
    pano->unlinkActiveMasks(i);
    image.setMasks(masks);
    // The image is a copy, so nothing changes in the panorama before this call.
    pano->setImageParameters(i, image);
    std::snprintf(text, sizeof text, "%s %s %.0f", first ? "" : ",", nameOf(image).c_str(), set * sx * sy);
    line += text;
    first = false;
  }
  line += ".";
  wxLogMessage("%s", wxString::FromUTF8(line));
  return line;
}
