/*
 * Turns a mask of flags into one set of variable names per image, holding the reference image's
 * orientation, exposure and white balance fixed as the anchor for the others.
 */
#include "algorithms/optimizer/OptimizeFlags.h"

#include <initializer_list>

namespace ZerivBase {
namespace {

struct FlagNames {
  unsigned int flag;
  std::initializer_list<const char*> names;
};

// The bits every image gets.
const FlagNames lensAndPhotometricBits[] = {
    {OPT_B, {"b"}},
    {OPT_AC, {"a", "c"}},
    {OPT_DE, {"d", "e"}},
    {OPT_HFOV, {"v"}},
    {OPT_GT, {"g", "t"}},
    {OPT_VIGNETTING, {"Vb", "Vc", "Vd"}},
    {OPT_VIGCENTRE, {"Vx", "Vy"}},
    {OPT_RESPONSE, {"Ra", "Rb", "Rc", "Rd", "Re"}},
};

// An image whose roll, pitch or yaw follows the reference image stays where that one is.
bool orientationFollows(const SrcPanoImage& img, const SrcPanoImage& ref) {
  // One shared link withholds all three angles, since freeing a linked one would move the
  // reference too.
  return img.sharesLinkWithRoll(ref) || img.sharesLinkWithPitch(ref) || img.sharesLinkWithYaw(ref);
}

}  // namespace

OptimizeSelection buildOptimizeSelection(const PanoramaData& pano, unsigned int flags, unsigned int refImage) {
  const unsigned int count = pano.getImageCount();
  // With refImage out of range no image is the reference, so every image gets the names asked for.
  const SrcPanoImage* ref = refImage < count ? &pano.imageAt(refImage) : nullptr;
  OptimizeSelection selection;
  for (unsigned int i = 0; i < count; ++i) {
    std::set<std::string> names;
    const bool isRef = i == refImage;
    if ((flags & OPT_POSITION) && !isRef && !(ref != nullptr && orientationFollows(pano.imageAt(i), *ref)))
      names.insert({"r", "p", "y"});
    // With flags 0x13 the reference gets b and v, an unlinked image r, p and y as well.
    for (const FlagNames& bit : lensAndPhotometricBits)
      if (flags & bit.flag) names.insert(bit.names.begin(), bit.names.end());
    if ((flags & OPT_EXPOSURE) && !isRef) names.insert("Eev");
    if ((flags & OPT_WHITEBALANCE) && !isRef) names.insert({"Er", "Eb"});
    selection.push_back(std::move(names));
  }
  return selection;
}

}  // namespace ZerivBase
