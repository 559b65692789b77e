/*
 * Sorts the images of a document into numbered parts by the variable links they share, and changes
 * those links to share a variable or to move an image. Each image is compared with the first image
 * of the parts found so far, and the result is kept as a snapshot. The changing operations call
 * the document's own link and unlink methods and then renew the numbers of their own group. Other
 * groups on the same document keep their old numbers until they are updated.
 */
#include "panodata/ImageVariableGroup.h"

#include <utility>

#include "zeriv_utils/diagnostics.h"

namespace ZerivBase {
namespace {

// The document's link and unlink operations of a variable, chosen by id.
void linkByDocument(PanoramaData& panorama, ImageVariableId id, unsigned int image1, unsigned int image2) {
  switch (id) {
#define ZERIV_GROUP_LINK(name, type, def, group, coded) \
  case IVE_##name:                                      \
    panorama.link##name(image1, image2);                \
    break;
    ZERIV_IMAGE_VARIABLES(ZERIV_GROUP_LINK)
#undef ZERIV_GROUP_LINK
  }
}

void unlinkByDocument(PanoramaData& panorama, ImageVariableId id, unsigned int image) {
  switch (id) {
#define ZERIV_GROUP_UNLINK(name, type, def, group, coded) \
  case IVE_##name:                                        \
    panorama.unlink##name(image);                         \
    break;
    ZERIV_IMAGE_VARIABLES(ZERIV_GROUP_UNLINK)
#undef ZERIV_GROUP_UNLINK
  }
}

// Log readers key on the place of the error line of switchParts.
constexpr int kSwitchPartsErrorLine = 177;

}  // namespace

ConstImageVariableGroup::ConstImageVariableGroup(std::set<ImageVariableId> variables,
                                                 const PanoramaData& panorama)
    : variables(std::move(variables)), panorama(panorama) {
  recomputePartNumbers();
}

// With four images of which only 2 is linked with 0, the numbers become 0, 1, 0, 2 and the part
// count 3.
void ConstImageVariableGroup::recomputePartNumbers() {
  partNumbers.clear();
  const unsigned int count = panorama.getImageCount();
  if (count == 0) {
    partCount = 0;
    return;
  }
  std::vector<unsigned int> firstImages{0};
  partNumbers.push_back(0);
  for (unsigned int i = 1; i < count; ++i) {
    const SrcPanoImage& img = panorama.imageAt(i);
    // One past the last part: it stays so when no part matches, and the image then opens a new
    // part.
    unsigned int candidate = static_cast<unsigned int>(firstImages.size());
    for (unsigned int j = 0; j < firstImages.size(); ++j) {
      const SrcPanoImage& first = panorama.imageAt(firstImages[j]);
      for (ImageVariableId id : variables)
        if (img.sharesLinkWith(id, first)) {
          candidate = j;  // a later part that also matches wins
          break;
        }
    }
    partNumbers.push_back(candidate);
    if (candidate == firstImages.size()) firstImages.push_back(i);
  }
  partCount = static_cast<unsigned int>(firstImages.size());
}

ImageVariableGroup::ImageVariableGroup(std::set<ImageVariableId> variables, PanoramaData& panorama)
    : ConstImageVariableGroup(std::move(variables), panorama), mutablePanorama(panorama) {}

void ImageVariableGroup::linkVariablePart(ImageVariableId variable, unsigned int part) {
  bool haveFirst = false;
  unsigned int first = 0;
  for (unsigned int i = 0; i < partNumbers.size(); ++i) {
    if (partNumbers[i] != part) continue;
    if (!haveFirst) {
      first = i;
      haveFirst = true;
    } else {
      // Linking each image with the first one joins them into a single chain; a part of one image
      // links nothing.
      linkByDocument(mutablePanorama, variable, first, i);
    }
  }
  recomputePartNumbers();
}

void ImageVariableGroup::switchParts(unsigned int image, unsigned int part) {
  if (partNumbers.at(image) == part) return;
  if (part >= partCount) {
    zeriv_utils::writeDiagnostic(zeriv_utils::LogLevel::Error, __FILE__,
                                 kSwitchPartsErrorLine, "ZerivBase::ImageVariableGroup::switchParts",
                                 "Request to switch an image to a nonexistant part.");
    return;
  }
  // The search ends, since every number below partCount has at least its first image.
  unsigned int first = 0;
  while (partNumbers[first] != part) ++first;
  std::vector<ImageVariableId> linked;
  const SrcPanoImage& firstImage = mutablePanorama.imageAt(first);
  for (ImageVariableId id : variables)
    if (firstImage.isVariableLinked(id)) linked.push_back(id);
  // A first image without links, as in a part of one image, gives no pattern to follow, so all
  // variables of the group are linked.
  if (linked.empty()) linked.assign(variables.begin(), variables.end());
  // Unlinking comes first: linking joins whole chains, so an image still linked to its old part
  // would pull that part in as well.
  for (ImageVariableId id : variables) unlinkByDocument(mutablePanorama, id, image);
  for (ImageVariableId id : linked) linkByDocument(mutablePanorama, id, first, image);
  mutablePanorama.markImageChanged(image);
  recomputePartNumbers();
}

ConstLensStackGroups::ConstLensStackGroups(const PanoramaData& panorama)
    : constLenses(lensVariableIds, panorama), constStacks(stackVariableIds, panorama),
      panorama(panorama) {}

LensStackGroups::LensStackGroups(PanoramaData& panorama)
    : ConstLensStackGroups(panorama), lenses(lensVariableIds, panorama),
      stacks(stackVariableIds, panorama), panorama(panorama) {}

// The four groups hold separate snapshots, and a change through one renews only its own.
void LensStackGroups::updatePartNumbers() {
  lenses.updatePartNumbers();
  stacks.updatePartNumbers();
  constLenses.updatePartNumbers();
  constStacks.updatePartNumbers();
}

}  // namespace ZerivBase
