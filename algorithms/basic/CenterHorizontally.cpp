/*
 * Measures which of the 360 one-degree columns the active images cover and subtracts the middle of
 * that stretch from the yaws. centerHorizontally picks the images to measure, horizontalShift
 * turns their mask into a shift, and normalizedYaw brings the new yaws back into range. The
 * document stays untouched when an active image is translated or nothing is covered.
 */
#include "algorithms/basic/CenterHorizontally.h"

#include <cmath>
#include <vector>

#include "algorithms/basic/RotatePanorama.h"

namespace ZerivBase {

double normalizedYaw(double degrees) {
  if (!std::isfinite(degrees)) return degrees;
  double r = std::fmod(degrees, 360.0);
  // fmod leaves r inside (-360, 360), so one turn is enough: 190 becomes -170 and -180 becomes
  // 180.
  if (r <= -180.0) r += 360.0;
  if (r > 180.0) r -= 360.0;
  return r;
}

bool CenterHorizontally::horizontalShift(const CoverageMask& mask, int& shift) {
  // Yaws (column - 180) at which the covered state changes, starting uncovered.
  std::vector<int> switches;
  bool covered = false;
  for (int x = 0; x < mask.width(); ++x) {
    bool columnCovered = false;
    for (int y = 0; y < mask.height() && !columnCovered; ++y) columnCovered = mask(x, y) != 0;
    if (columnCovered != covered) {
      switches.push_back(x - 180);
      covered = columnCovered;
    }
  }
  if (switches.empty()) return false;
  if (covered) {
    // The run that reaches the right border goes on across the seam.
    std::vector<int> wrapped{switches.back()};
    // Covered columns 350 to 359 and 0 to 9 switch at -180, -170 and 170; wrapped, that is 170,
    // 180, 190, so the shift is 180.
    for (std::size_t k = 0; k + 1 < switches.size(); ++k) wrapped.push_back(switches[k] + 360);
    switches.swap(wrapped);
  }
  shift = (switches.back() + switches.front()) / 2;
  return true;
}

void CenterHorizontally::centerHorizontally(PanoramaData& panorama, const PanoramaCoverage& coverage) {
  const UIntSet active = panorama.getActiveImageSet();
  if (active.empty()) return;
  UIntSet chosen;
  for (unsigned int i : active) {
    const SrcPanoImage& image = panorama.imageAt(i);
    if (image.getX() != 0.0 || image.getY() != 0.0 || image.getZ() != 0.0) return;
    bool sharesYaw = false;
    for (unsigned int j : chosen) sharesYaw = sharesYaw || image.sharesLinkWithYaw(panorama.imageAt(j));
    if (!sharesYaw) chosen.insert(i);
  }
  int shift = 0;
  if (!horizontalShift(coverage(panorama, chosen), shift)) return;
  for (unsigned int i = 0; i < panorama.getImageCount(); ++i) {
    // The yaw follows the earlier image's; shifting it here too would turn the group twice.
    if (isLinkedToEarlierImage(panorama, i, IVE_Yaw)) continue;
    SrcPanoImage copy = panorama.imageCopy(i);
    copy.setYaw(normalizedYaw(copy.getYaw() - shift));
    panorama.setImageParameters(i, copy);
    panorama.markImageChanged(i);
  }
}

}  // namespace ZerivBase
