/*
 * Clears and refills the list of masks in force for each image. recomputeActiveMasks chooses by
 * mask type: negative and lens masks are stored with their corners as drawn, while positive and
 * stack masks reach other images through propagateMaskToImages. That function maps the polygon
 * from source pixels into the panorama once, then from there into each target. Images are read
 * through the panorama and written only through the WritableImage callback.
 */
#include "algorithms/masks/ActiveMasks.h"

#include <algorithm>
#include <memory>

#include "algorithms/masks/MaskTransform.h"
#include "algorithms/overlap/CalculateImageOverlap.h"
#include "panodata/ImageVariableGroup.h"

namespace ZerivBase {

namespace {

// The images whose j is linked with that of image i. Image i itself is left out, so callers treat
// the drawing image separately.
UIntSet stackOf(const PanoramaData& panorama, unsigned int i) {
  UIntSet stack;
  const SrcPanoImage& image = panorama.imageAt(i);
  for (unsigned int k = 0; k < panorama.getImageCount(); ++k)
    if (k != i && image.sharesLinkWithJ(panorama.imageAt(k))) stack.insert(k);
  return stack;
}

}  // namespace

void propagateMaskToImages(const PanoramaData& panorama, const WritableImage& image, const ImageMask& mask,
                           unsigned int source, const UIntSet& targets) {
  if (targets.empty() || source >= panorama.getImageCount()) return;
  const SrcPanoImage& src = panorama.imageAt(source);
  ImageMask carried = mask;
  vigra::Rect2D clip(vigra::Point2D(0, 0), src.getSize());
  // Only a positive mask is cut to the source's crop. Mode 1 narrows the clip rectangle; mode 2
  // uses the circle centred in the crop with half the shorter side as radius, so a crop of
  // 100..500 by 0..300 gives centre (300, 150) and radius 150.
  if (mask.isPositive()) {
    const vigra::Rect2D crop = src.getCropRect();
    if (src.getCropMode() == 1) {
      clip &= crop;
      if (clip.right() <= clip.left() || clip.bottom() <= clip.top()) return;
    } else if (src.getCropMode() == 2) {
      const double radius = 0.5 * std::min(crop.right() - crop.left(), crop.bottom() - crop.top());
      if (!carried.clipToCircle((crop.left() + crop.right()) * 0.5, (crop.top() + crop.bottom()) * 0.5, radius))
        return;
    }
  }
  // Taken before the rectangle clip and the mapping; its sign is what the flip test in the loop
  // compares against.
  const int orientation = carried.turningNumber();
  if (!carried.clipToRect(clip.left(), clip.top(), clip.right(), clip.bottom())) return;
  // transformPolygon moves corners only, so the polygon is subsampled before it is mapped.
  carried.subSample(20);
  const PanoramaOptions& options = panorama.outputOptions();
  {
    PTools::Transform toPano;
    toPano.initImageToPano(panorama, source, options, vigra::Diff2D(0, 0));
    transformPolygon(carried, toPano);
  }
  for (unsigned int k : targets) {
    if (k == source || k >= panorama.getImageCount()) continue;
    const SrcPanoImage& target = panorama.imageAt(k);
    ImageMask placed;
    // With linked yaw the target takes the polygon as drawn: no mapping and no crop.
    if (src.sharesLinkWithYaw(target)) {
      placed = mask;
    } else {
      placed = carried;
      PTools::Transform toImage;
      toImage.initPanoToImage(panorama, k, options, vigra::Diff2D(0, 0));
      transformPolygon(placed, toImage);
      // Corners that cannot be mapped are gone by now, and fewer than three enclose no area.
      if (placed.points().size() < 3) continue;
      // A polygon whose orientation flips on the way covers the outside of its corners.
      placed.setInverted(placed.turningNumber() * orientation < 0);
    }
    // The clip leaves a margin of 100 pixels on each side: -100..4100 by -100..3100 for a 4000 x
    // 3000 target.
    const vigra::Size2D size = target.getSize();
    if (placed.clipToRect(-100, -100, size.x + 100, size.y + 100)) {
      placed.setMaskType(ImageMask::Negative);
      placed.setImageNumber(k);
      image(k).addActiveMask(placed);
    }
  }
}

// All lists are cleared in a loop of their own, because the second loop also adds to images other
// than i; clearing there would wipe entries that an earlier image had contributed.
void recomputeActiveMasks(const PanoramaData& panorama, const WritableImage& image) {
  const unsigned int count = panorama.getImageCount();
  UIntSet positive;
  for (unsigned int i = 0; i < count; ++i) {
    image(i).clearActiveMasks();
    if (panorama.imageAt(i).hasPositiveMasks()) positive.insert(i);
  }
  // Building the overlap calculator sets up two transforms per image; only positive masks
  // need it.
  std::unique_ptr<CalculateImageOverlap> overlap;
  // Stays null without positive masks. Both positive cases below dereference it unchecked, so
  // hasPositiveMasks must hold for an image with either type.
  if (!positive.empty()) {
    overlap = std::make_unique<CalculateImageOverlap>(panorama);
    overlap->setImageSubset(positive);
    overlap->computeOverlaps(10);
  }
  const ConstLensStackGroups groups(panorama);
  const ConstImageVariableGroup& lenses = groups.getLenses();

  for (unsigned int i = 0; i < count; ++i) {
    if (!panorama.imageAt(i).hasMasks()) continue;
    const ImageMaskVector masks = panorama.imageAt(i).getMasks();
    for (ImageMask mask : masks) {
      switch (mask.getMaskType()) {
        case ImageMask::Negative:
          mask.setImageNumber(i);
          image(i).addActiveMask(mask);
          break;
        case ImageMask::Positive:
          if (panorama.imageAt(i).getActive())
            propagateMaskToImages(panorama, image, mask, i, overlap->overlappingImages(i));
          break;
        // Retyped before it is propagated, so isPositive no longer applies and the crop does not
        // cut it.
        case ImageMask::StackNegative: {
          const UIntSet stack = stackOf(panorama, i);
          mask.setImageNumber(i);
          mask.setMaskType(ImageMask::Negative);
          image(i).addActiveMask(mask);
          propagateMaskToImages(panorama, image, mask, i, stack);
          break;
        }
        // The stack's own members are taken out of the targets, so the mask excludes areas only in
        // images outside the stack.
        case ImageMask::StackPositive: {
          UIntSet targets = overlap->overlappingImages(i);
          targets.erase(i);
          for (unsigned int k : stackOf(panorama, i)) targets.erase(k);
          propagateMaskToImages(panorama, image, mask, i, targets);
          break;
        }
        // The comparison also holds for k == i, so the drawing image gets its entry here too.
        case ImageMask::LensNegative:
          for (unsigned int k = 0; k < count; ++k)
            if (lenses.partOfImage(k) == lenses.partOfImage(i)) {
              mask.setImageNumber(k);
              image(k).addActiveMask(mask);
            }
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace ZerivBase
