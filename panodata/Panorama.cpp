/*
 * Holds the panorama document: a memento with the images, control points, options and optimise
 * flags, and beside it the change marks and the observers. Edits collect the numbers of touched
 * images as marks; observers hear of them only in finishChanges, which drops stale numbers,
 * updates crops and active masks, calls the observers and clears the marks. Copies, subsets and
 * mementos duplicate the images and rebuild the links among the duplicates, so no chain reaches
 * back into the source. Image numbers are positions in the list, so deleting or exchanging images
 * also adjusts control points, reference images and optimise flags.
 */
#include "panodata/Panorama.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "algorithms/masks/ActiveMasks.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/utils.h"

namespace ZerivBase {

// ---- Memento --------------------------------------------------------------------------------

std::vector<std::unique_ptr<SrcPanoImage>> copyImagesWithLinks(
    const std::vector<const SrcPanoImage*>& chosen) {
  // Plain copies come first, with their values but without links. The links are then rebuilt from
  // the chains of the originals, so that no copy is chained to an original.
  std::vector<std::unique_ptr<SrcPanoImage>> copies;
  copies.reserve(chosen.size());
  for (const SrcPanoImage* img : chosen) copies.push_back(std::make_unique<SrcPanoImage>(*img));

  // Maps the address of each variable to the index of its image in chosen, which tells chain
  // members inside the selection from those outside it.
  std::unordered_map<const void*, std::size_t> owner;
  owner.reserve(chosen.size() * imageVariableCount);
  for (std::size_t k = 0; k < chosen.size(); ++k)
    for (int v = 0; v < imageVariableCount; ++v)
      chosen[k]->visitVariable(static_cast<ImageVariableId>(v),
                               [&](const auto& var) { owner[&var] = k; });

  for (int v = 0; v < imageVariableCount; ++v) {
    const auto id = static_cast<ImageVariableId>(v);
    std::vector<bool> done(chosen.size(), false);
    std::vector<std::size_t> members;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      // The first chosen image of a chain handles the whole chain; its other members are skipped
      // here.
      if (done[k]) continue;
      members.clear();
      chosen[k]->visitVariable(id, [&](const auto& var) {
        // Members outside the selection are passed over, yet those around them stay together: for
        // a chain over images 0, 1 and 2 and the selection {0, 2}, the two copies are linked.
        var.forEachInChain([&](const auto& member) {
          const auto it = owner.find(&member);
          if (it != owner.end()) members.push_back(it->second);
        });
      });
      // In sorted order each copy joins the one before it: for 0, 2 and 5, copy 2 joins copy 0 and
      // copy 5 joins copy 2. The previous copy is then the front end each time, so joinAtFront
      // takes its constant-time path.
      std::sort(members.begin(), members.end());
      for (std::size_t m : members) done[m] = true;
      // Each further member joins at the front of the chain built so far: one plain link per
      // variable, so companions (ResponseType, VigCorrMode) keep their own links.
      for (std::size_t t = 1; t < members.size(); ++t)
        BaseSrcPanoImage::visitVariablePair(
            id, *copies[members[t]], *copies[members[t - 1]],
            [](auto& mine, auto& previous) { mine.joinAtFront(&previous); });
    }
  }
  return copies;
}

PanoramaMemento::PanoramaMemento(const PanoramaMemento& other) : PanoramaDataMemento() {
  *this = other;
}

PanoramaMemento& PanoramaMemento::operator=(const PanoramaMemento& other) {
  // Self-assignment must stop here, because destroyImages would empty the very list that is copied
  // next.
  if (this == &other) return *this;
  destroyImages();
  std::vector<const SrcPanoImage*> all;
  for (const auto& img : other.sourceImages) all.push_back(img.get());
  sourceImages = copyImagesWithLinks(all);
  controlPoints = other.controlPoints;
  options = other.options;
  optimizeSelection = other.optimizeSelection;
  pendingOptimization = other.pendingOptimization;
  return *this;
}

PanoramaMemento::~PanoramaMemento() { destroyImages(); }

void PanoramaMemento::destroyImages() { sourceImages.clear(); }

// ---- Construction, copies, subsets ----------------------------------------------------------

Panorama::Panorama()
    : optimizerVariableNames{"a", "b", "c", "d", "e", "g", "t", "v", "r", "p", "y"} {}

// The address cache of imagesSharingLink is not copied, since it describes the source's images.
// The observers are copied; clone and cloneWithoutObservers clear them afterwards.
Panorama::Panorama(const Panorama& other)
    : ManagedPanoramaData(other),
      AppBase::DocumentData(other),
      documentPath(other.documentPath),
      modified(other.modified),
      memento(other.memento),
      observerSet(other.observerSet),
      changedImageSet(other.changedImageSet),
      forceUpdate(other.forceUpdate),
      optimizerVariableNames(other.optimizerVariableNames) {}

Panorama::~Panorama() { clearAll(); }

Panorama Panorama::cloneWithoutObservers() const {
  Panorama copy(*this);
  copy.observerSet.clear();
  return copy;
}

std::unique_ptr<PanoramaData> Panorama::clone() const {
  auto copy = std::make_unique<Panorama>(*this);
  copy->observerSet.clear();
  return copy;
}

// Expects a newly built result, since the optimise flags are appended to what it already holds.
void Panorama::buildSubset(Panorama& result, const UIntSet& images) const {
  // All numbers are checked before result is touched, so a bad one throws and leaves it as it was.
  for (unsigned int k : images) checkImage(k);
  result.documentPath = documentPath;
  result.modified = modified;
  result.memento.options = memento.options;
  result.memento.pendingOptimization = memento.pendingOptimization;
  result.changedImageSet = changedImageSet;
  result.forceUpdate = forceUpdate;
  result.optimizerVariableNames = optimizerVariableNames;

  // New numbers follow the ascending order of the old ones: for {2, 5}, image 2 becomes 0 and
  // image 5 becomes 1.
  std::map<unsigned int, unsigned int> newNumber;
  std::vector<const SrcPanoImage*> chosen;
  for (unsigned int k : images) {
    newNumber[k] = static_cast<unsigned int>(chosen.size());
    chosen.push_back(memento.sourceImages[k].get());
    result.memento.optimizeSelection.push_back(
        k < memento.optimizeSelection.size() ? memento.optimizeSelection[k] : std::set<std::string>());
  }
  result.memento.sourceImages = copyImagesWithLinks(chosen);

  result.memento.controlPoints.clear();
  for (const ControlPoint& cp : memento.controlPoints) {
    const auto a = newNumber.find(cp.image1), b = newNumber.find(cp.image2);
    // A point is kept only when both its images are chosen. The kept points stay in order, which
    // copyErrorsFromSubset needs to match them by position.
    if (a == newNumber.end() || b == newNumber.end()) continue;
    ControlPoint copy = cp;
    copy.image1 = a->second;
    copy.image2 = b->second;
    result.memento.controlPoints.push_back(copy);
  }

  // A reference outside the subset falls back to image 0: with images {2, 5}, reference 5 becomes
  // 1 and reference 3 becomes 0.
  const auto translated = [&](unsigned int reference) {
    const auto it = newNumber.find(reference);
    return it == newNumber.end() ? 0u : it->second;
  };
  result.memento.options.optimizeReferenceImage = translated(memento.options.optimizeReferenceImage);
  result.memento.options.colorReferenceImage = translated(memento.options.colorReferenceImage);
}

Panorama Panorama::extractImageSubset(const UIntSet& images) const {
  Panorama result;
  buildSubset(result, images);
  return result;
}

std::unique_ptr<PanoramaData> Panorama::extractImageSubsetCopy(const UIntSet& images) const {
  auto result = std::make_unique<Panorama>();
  buildSubset(*result, images);
  return result;
}

// Empties the content only; the path, the observers and the change marks stay.
void Panorama::clearAll() {
  memento.controlPoints.clear();
  memento.destroyImages();
  memento.options.reset();
  memento.optimizeSelection.clear();
  memento.pendingOptimization = false;
}

// ---- Images ---------------------------------------------------------------------------------

void Panorama::checkImage(unsigned int number) const {
  // Throws before any access, so a method that checks its numbers first leaves the document
  // unchanged on a bad one.
  if (number >= memento.sourceImages.size())
    throw std::out_of_range("image " + std::to_string(number) + " of " +
                            std::to_string(memento.sourceImages.size()));
}

SrcPanoImage& Panorama::image(unsigned int number) {
  checkImage(number);
  return *memento.sourceImages[number];
}

const SrcPanoImage& Panorama::image(unsigned int number) const {
  checkImage(number);
  return *memento.sourceImages[number];
}

unsigned int Panorama::getImageCount() const {
  return static_cast<unsigned int>(memento.sourceImages.size());
}

const SrcPanoImage& Panorama::imageAt(unsigned int number) const { return image(number); }

SrcPanoImage Panorama::imageCopy(unsigned int number) const { return image(number); }

void Panorama::replaceImage(unsigned int number, const SrcPanoImage& source) {
  setImageParameters(number, source);
}

unsigned int Panorama::appendImage(const SrcPanoImage& img) {
  // Read before the push, so this is the number of the new image.
  const auto n = getImageCount();
  memento.sourceImages.push_back(std::make_unique<SrcPanoImage>(img));
  // An empty entry keeps the optimise flags in step with the images by index.
  memento.optimizeSelection.emplace_back();
  markImageChanged(n);
  return n;
}

void Panorama::deleteImage(unsigned int i) {
  checkImage(i);
  const unsigned int oldCount = getImageCount();
  CPVector& cps = memento.controlPoints;
  // Points on the deleted image must go before the numbers move down, or points of image i + 1
  // would be taken for them. With image 2 deleted, a point between 1 and 4 ends up between 1 and
  // 3.
  cps.erase(std::remove_if(cps.begin(), cps.end(),
                           [i](const ControlPoint& cp) { return cp.image1 == i || cp.image2 == i; }),
            cps.end());
  for (ControlPoint& cp : cps) {
    if (cp.image1 > i) --cp.image1;
    if (cp.image2 > i) --cp.image2;
  }
  // Destroying the image takes its variables out of their chains; the remaining members stay
  // linked with each other.
  memento.sourceImages.erase(memento.sourceImages.begin() + i);
  if (i < memento.optimizeSelection.size())
    memento.optimizeSelection.erase(memento.optimizeSelection.begin() + i);

  // The references keep naming the same photo: numbers above i move down with it; a reference
  // to the deleted image (or one that named no image) falls back to image 0.
  for (unsigned int* reference : {&memento.options.optimizeReferenceImage,
                                  &memento.options.colorReferenceImage}) {
    // With image 2 deleted out of five, reference 4 becomes 3, reference 1 stays, and references 2
    // and 7 become 0.
    if (*reference == i || *reference >= oldCount) {
      *reference = 0;
      markImageChanged(0);
    } else if (*reference > i) {
      --*reference;
    }
  }
  // The images from i on now have new numbers, so they are all marked; marks below i still name
  // the same images.
  for (unsigned int k = i; k < getImageCount(); ++k) markImageChanged(k);
  // Deleting the highest image may leave no marks at all, and this flag still makes finishChanges
  // call onImagesChanged.
  forceUpdate = true;
}

void Panorama::exchangeImages(unsigned int i, unsigned int j) {
  checkImage(i);
  checkImage(j);
  // Only the owning pointers change places. The images keep their addresses, so the links between
  // their variables stay valid.
  std::swap(memento.sourceImages[i], memento.sourceImages[j]);
  // For images 1 and 3, number 1 becomes 3, 3 becomes 1 and 2 stays 2.
  const auto swapped = [i, j](unsigned int n) { return n == i ? j : n == j ? i : n; };
  for (ControlPoint& cp : memento.controlPoints) {
    cp.image1 = swapped(cp.image1);
    cp.image2 = swapped(cp.image2);
  }
  memento.options.colorReferenceImage = swapped(memento.options.colorReferenceImage);
  memento.options.optimizeReferenceImage = swapped(memento.options.optimizeReferenceImage);
  // The optimise flags belong to the photos and move with them.
  OptimizeSelection& selection = memento.optimizeSelection;
  if (i < selection.size() && j < selection.size()) std::swap(selection[i], selection[j]);
  markImageChanged(i);
  markImageChanged(j);
}

// Copies values and leaves the links of image i as they are. A value set on a linked variable
// reaches its whole chain, so the images of each chain are marked, not just i.
void Panorama::setImageParameters(unsigned int i, const SrcPanoImage& source) {
  SrcPanoImage& img = image(i);
  // In id order through the image's setters: setSize and setCropMode are SrcPanoImage's.
#define ZERIV_PANO_SET(name, type, def, group, coded) img.set##name(source.get##name());
  ZERIV_IMAGE_VARIABLES(ZERIV_PANO_SET)
#undef ZERIV_PANO_SET
  for (int v = 0; v < imageVariableCount; ++v)
    for (unsigned int k : imagesSharingLink(i, static_cast<ImageVariableId>(v))) markImageChanged(k);
}

void Panorama::renameImageFile(unsigned int i, const std::string& filename) {
  image(i).setFilename(filename);
  markImageChanged(i);
  forceUpdate = true;
}

void Panorama::setImageActive(unsigned int i, bool active) {
  SrcPanoImage& img = image(i);
  // An unchanged state leaves no mark, so a repeated call causes no update.
  if (img.getActive() == active) return;
  img.setActive(active);
  markImageChanged(i);
}

UIntSet Panorama::getActiveImageSet() const {
  UIntSet active;
  for (unsigned int i = 0; i < getImageCount(); ++i)
    if (memento.sourceImages[i]->getActive()) active.insert(i);
  return active;
}

// Finds the images whose variable id is in one chain with that of image i, which is itself part of
// the result. A link knows only variables, not their images, so a cached map from variable address
// to image number supplies the numbers.
UIntSet Panorama::imagesSharingLink(unsigned int i, ImageVariableId id) const {
  const SrcPanoImage& img = image(i);
  // The cache holds while the same image addresses stand in the same order. After an exchange of
  // two images, for example, the comparison fails and the map is rebuilt for all images and
  // variables.
  const bool current = ownerSnapshot.size() == memento.sourceImages.size() &&
                       std::equal(ownerSnapshot.begin(), ownerSnapshot.end(), memento.sourceImages.begin(),
                                  [](const SrcPanoImage* a, const auto& b) { return a == b.get(); });
  if (!current) {
    ownerSnapshot.clear();
    variableOwner.clear();
    for (unsigned int k = 0; k < getImageCount(); ++k) {
      const SrcPanoImage* owner = memento.sourceImages[k].get();
      ownerSnapshot.push_back(owner);
      for (int v = 0; v < imageVariableCount; ++v)
        owner->visitVariable(static_cast<ImageVariableId>(v),
                             [&](const auto& var) { variableOwner[&var] = k; });
    }
  }
  UIntSet sharing{i};
  img.visitVariable(id, [&](const auto& var) {
    var.forEachInChain([&](const auto& member) {
      const auto it = variableOwner.find(&member);
      // Chain members that belong to no image of this document are left out.
      if (it != variableOwner.end()) sharing.insert(it->second);
    });
  });
  return sharing;
}

// ---- Links across images --------------------------------------------------------------------

namespace {

// The variable that the document's link and unlink operations of id carry along.
bool companionOf(ImageVariableId id, ImageVariableId& companion) {
  // The companion is written only when the result is true, so callers must not read it otherwise.
  switch (id) {
    case IVE_EMoRParams: companion = IVE_ResponseType; return true;
    case IVE_RadialVigCorrCoeff:
    case IVE_RadialVigCorrCenterShift: companion = IVE_VigCorrMode; return true;
    default: return false;
  }
}

}  // namespace

void Panorama::linkImageVariable(ImageVariableId id, unsigned int image1, unsigned int image2) {
  // Both numbers are checked before the first link is made.
  SrcPanoImage& first = image(image1);
  SrcPanoImage& second = image(image2);
  second.linkVariable(id, first);
  ImageVariableId companion;
  if (companionOf(id, companion)) second.linkVariable(companion, first);
  markImageChanged(image2);
  markImageChanged(image1);
  memento.pendingOptimization = true;
}

void Panorama::unlinkImageVariable(ImageVariableId id, unsigned int i) {
  SrcPanoImage& img = image(i);
  img.unlinkVariable(id);
  ImageVariableId companion;
  // The companion is unlinked along with the variable, just as linkImageVariable links the two
  // together.
  if (companionOf(id, companion)) img.unlinkVariable(companion);
  markImageChanged(i);
  memento.pendingOptimization = true;
}

// ---- Control points -------------------------------------------------------------------------

void Panorama::markControlPointImages(const ControlPoint& point) {
  markImageChanged(point.image1);
  markImageChanged(point.image2);
}

unsigned int Panorama::getControlPointCount() const {
  return static_cast<unsigned int>(memento.controlPoints.size());
}

const ControlPoint& Panorama::controlPointAt(unsigned int point) const {
  return memento.controlPoints.at(point);
}

const CPVector& Panorama::allControlPoints() const { return memento.controlPoints; }

std::vector<unsigned int> Panorama::controlPointsOfImage(unsigned int i) const {
  std::vector<unsigned int> points;
  for (unsigned int k = 0; k < getControlPointCount(); ++k)
    if (memento.controlPoints[k].image1 == i || memento.controlPoints[k].image2 == i) points.push_back(k);
  return points;
}

void Panorama::replaceControlPoints(const CPVector& points) {
  // Images of the old points are marked before the list is replaced, so an image that loses its
  // last point is reported too.
  for (const ControlPoint& cp : memento.controlPoints) markControlPointImages(cp);
  memento.controlPoints = points;
  for (const ControlPoint& cp : memento.controlPoints) markControlPointImages(cp);
  memento.pendingOptimization = true;
  renumberLines();
}

// Returns the number of the new point. Lines are not renumbered here, so a point that got its mode
// from nextLineNumber keeps it.
unsigned int Panorama::appendControlPoint(const ControlPoint& point) {
  memento.controlPoints.push_back(point);
  markControlPointImages(point);
  memento.pendingOptimization = true;
  return getControlPointCount() - 1;
}

void Panorama::deleteControlPoint(unsigned int point) {
  // The copy outlives the erase and still names the images to mark; a bad point number throws here
  // before anything changes.
  const ControlPoint removed = memento.controlPoints.at(point);
  memento.controlPoints.erase(memento.controlPoints.begin() + point);
  // Removing the last point of a line leaves a gap in the line numbers, which this closes.
  renumberLines();
  markControlPointImages(removed);
  memento.pendingOptimization = true;
}

void Panorama::deleteDuplicateControlPoints() {
  std::set<std::string> seen;
  std::vector<unsigned int> duplicates;
  // The first point with a given key stays; later ones with the same key are collected.
  for (unsigned int k = 0; k < getControlPointCount(); ++k)
    if (!seen.insert(memento.controlPoints[k].keyString()).second) duplicates.push_back(k);
  // Runs from the highest number down so that the remaining numbers stay valid: for duplicates 2
  // and 5, erasing 2 first would turn 5 into 4.
  for (auto it = duplicates.rbegin(); it != duplicates.rend(); ++it) {
    markControlPointImages(memento.controlPoints[*it]);
    deleteControlPoint(*it);
  }
  renumberLines();
}

void Panorama::replaceControlPoint(unsigned int point, const ControlPoint& replacement) {
  // Marks the images of the old point before it is overwritten; a bad number throws here, with
  // nothing changed.
  markControlPointImages(memento.controlPoints.at(point));
  markControlPointImages(replacement);
  memento.pendingOptimization = true;
  memento.controlPoints[point] = replacement;
  renumberLines();
}

// Modes up to 2 are not line numbers, so the first line gets 3: a highest mode of 1 gives 3, one
// of 5 gives 6, and no points at all give 3.
int Panorama::nextLineNumber() const {
  int m = 0;
  for (const ControlPoint& cp : memento.controlPoints) m = std::max(m, static_cast<int>(cp.mode));
  return m <= 2 ? 3 : m + 1;
}

void Panorama::renumberLines() {
  std::set<int> lines;
  for (const ControlPoint& cp : memento.controlPoints)
    if (cp.mode > 2) lines.insert(cp.mode);
  std::map<int, int> renumbered;
  int next = 3;
  for (int line : lines) renumbered[line] = next++;
  for (ControlPoint& cp : memento.controlPoints) {
    if (cp.mode <= 2) continue;
    const int number = renumbered[cp.mode];
    // Points that keep their number mark nothing, so a call without gaps changes nothing.
    if (number == cp.mode) continue;
    cp.mode = number;
    markControlPointImages(cp);
  }
}

// Expects the subset's points in the order buildSubset kept them. With images {0, 2} and document
// points 0-1, 0-2 and 2-0, the errors of subset points 0 and 1 go to document points 1 and 2.
void Panorama::copyErrorsFromSubset(const UIntSet& images, const CPVector& subsetPoints) {
  std::vector<unsigned int> documentNumber;
  for (unsigned int n = 0; n < getControlPointCount(); ++n) {
    const ControlPoint& cp = memento.controlPoints[n];
    if (images.count(cp.image1) && images.count(cp.image2)) documentNumber.push_back(n);
  }
  // Surplus points on either side are ignored.
  const std::size_t count = std::min(documentNumber.size(), subsetPoints.size());
  for (std::size_t k = 0; k < count; ++k) {
    ControlPoint& cp = memento.controlPoints[documentNumber[k]];
    markControlPointImages(cp);
    cp.error = subsetPoints[k].error;
  }
}

// Matches points by position alone; points beyond the shorter list keep their errors.
void Panorama::copyErrors(const CPVector& points) {
  const std::size_t count = std::min(points.size(), memento.controlPoints.size());
  for (std::size_t k = 0; k < count; ++k) {
    markControlPointImages(memento.controlPoints[k]);
    memento.controlPoints[k].error = points[k].error;
  }
}

// ---- Variable tables and updates ------------------------------------------------------------

NamedVariablesVector Panorama::allVariableTables() const {
  NamedVariablesVector tables;
  for (const auto& img : memento.sourceImages) tables.push_back(img->toNamedVariables());
  return tables;
}

NamedVariables Panorama::variableTableOfImage(unsigned int i) const {
  return image(i).toNamedVariables();
}

void Panorama::setImageVariables(unsigned int i, const NamedVariables& vars) {
  // A bad number is ignored here instead of throwing, so setAllVariables may pass more tables than
  // there are images.
  if (i >= getImageCount()) return;
  // The target is found by the variable's own name, not by the key of the table.
  for (const auto& entry : vars) updateVariable(i, entry.second);
}

void Panorama::setVariablesOfImageSet(const UIntSet& images, const NamedVariablesVector& vars) {
  std::size_t k = 0;
  // Tables go by place in the set, not by image number: for images {1, 4}, vars[0] belongs to
  // image 1 and vars[1] to image 4.
  for (unsigned int i : images) {
    if (k >= vars.size()) break;  // fewer tables than images: the rest keep their values
    setImageVariables(i, vars[k++]);
  }
}

void Panorama::setAllVariables(const NamedVariablesVector& vars) {
  for (std::size_t i = 0; i < vars.size(); ++i)
    setImageVariables(static_cast<unsigned int>(i), vars[i]);
}

void Panorama::updateVariable(unsigned int i, const Variable& var) {
  if (i >= getImageCount()) return;
  image(i).setVar(var.getName(), var.getValue());
  // Values are set by name but chains are looked up by id, so the name is tested against the
  // variables in id order until one matches.
  int found = -1;
  for (int v = 0; v < imageVariableCount && found < 0; ++v)
    if (nameTestOf(v)(var.getName())) found = v;
  if (found >= 0) {
    for (unsigned int k : imagesSharingLink(i, static_cast<ImageVariableId>(found))) markImageChanged(k);
  } else {
    // An unknown name is logged and marks no image, but the optimisation still counts as pending.
    ZERIV_ERROR("Unknown variable " << var.getName());
  }
  memento.pendingOptimization = true;
}

void Panorama::scaleWhiteBalance(double redFactor, double blueFactor) {
  // The red and the blue chains are scaled separately, each once, by its lowest image.
  UIntSet redDone, blueDone;
  for (unsigned int i = 0; i < getImageCount(); ++i) {
    SrcPanoImage& img = image(i);
    // If images 0 and 2 share a red value of 1.5 and the factor is 2, image 0 sets both to 3.0;
    // without this test image 2 would scale it again to 6.0.
    if (!redDone.count(i)) {
      img.setWhiteBalanceRed(img.getWhiteBalanceRed() * redFactor);
      for (unsigned int k : imagesSharingLink(i, IVE_WhiteBalanceRed)) {
        redDone.insert(k);
        markImageChanged(k);
      }
    }
    if (!blueDone.count(i)) {
      img.setWhiteBalanceBlue(img.getWhiteBalanceBlue() * blueFactor);
      for (unsigned int k : imagesSharingLink(i, IVE_WhiteBalanceBlue)) {
        blueDone.insert(k);
        markImageChanged(k);
      }
    }
  }
}

void Panorama::setFocalLengthOfImages(const UIntSet& images, double focalLength) {
  for (unsigned int k : images) {
    image(k).setFocalLength(focalLength);
    markImageChanged(k);
  }
  // Adds the images that share their HFOV with a given image, as the new value reaches them
  // through the chain.
  for (unsigned int k : images)
    for (unsigned int j : imagesSharingLink(k, IVE_HFOV)) markImageChanged(j);
}

void Panorama::setCropFactorOfImages(const UIntSet& images, double cropFactor) {
  for (unsigned int k : images) checkImage(k);
  // Focal lengths are read for all images before the first write, because a write to a linked
  // variable also changes other images, whose focal length would then come from changed values.
  std::vector<double> focalLengths;
  for (const auto& img : memento.sourceImages) focalLengths.push_back(img->calcFocalLength());
  for (unsigned int k : images) {
    image(k).setCropFactorKeepFocalLength(focalLengths[k], cropFactor);
    markImageChanged(k);
  }
}

// ---- Options and optimise selection ---------------------------------------------------------

const OptimizeSelection& Panorama::optimizeVariables() const { return memento.optimizeSelection; }

// The selection is stored at whatever length it has, which is why buildSubset, deleteImage and
// exchangeImages test its size before indexing.
void Panorama::assignOptimizeVariables(const OptimizeSelection& selection) {
  memento.optimizeSelection = selection;
}

const PanoramaOptions& Panorama::outputOptions() const { return memento.options; }

void Panorama::assignOutputOptions(const PanoramaOptions& options) {
  const PanoramaOptions& current = memento.options;
  // The old and the new reference image are both marked. The comparison must come before the
  // assignment below, since current refers to the stored options.
  if (options.optimizeReferenceImage != current.optimizeReferenceImage) {
    markImageChanged(options.optimizeReferenceImage);
    markImageChanged(current.optimizeReferenceImage);
  }
  if (options.colorReferenceImage != current.colorReferenceImage) {
    markImageChanged(options.colorReferenceImage);
    markImageChanged(current.colorReferenceImage);
  }
  memento.options = options;
}

// ---- Observers, mementos, flags -------------------------------------------------------------

void Panorama::markImageChanged(unsigned int i) { changedImageSet.insert(i); }

// Only the pointer is stored, and attaching twice has no further effect. An observer must be
// detached before it is destroyed, because finishChanges calls through the pointer.
void Panorama::attachObserver(PanoramaObserver* observer) { observerSet.insert(observer); }

bool Panorama::detachObserver(PanoramaObserver* observer) { return observerSet.erase(observer) > 0; }

void Panorama::detachAllObservers() { observerSet.clear(); }

std::unique_ptr<PanoramaDataMemento> Panorama::createMemento() const {
  return std::make_unique<PanoramaMemento>(memento);
}

bool Panorama::restoreFromMemento(const PanoramaDataMemento* state) {
  const auto* full = dynamic_cast<const PanoramaMemento*>(state);
  // A null state or another memento type gives false and leaves the document untouched.
  if (full == nullptr) return false;
  const PanoramaMemento copy(*full);
  installMemento(copy);
  return true;
}

PanoramaMemento Panorama::copyMemento() const { return memento; }

// The state must not be the document's own memento, since clearAll would empty it before it is
// copied.
void Panorama::installMemento(const PanoramaMemento& state) {
  clearAll();
  memento = state;
  recomputeActiveMasks(*this, [this](unsigned int n) -> SrcPanoImage& { return image(n); });
  // Any image may differ from before, so all are marked; observers hear of it at the next
  // finishChanges.
  for (unsigned int i = 0; i < getImageCount(); ++i) markImageChanged(i);
}

bool Panorama::optimizationPending() const { return memento.pendingOptimization; }

void Panorama::setOptimized(bool optimized) { memento.pendingOptimization = !optimized; }

bool Panorama::isDirty() const { return modified; }

// Keeps the two flags equal; isDirty reads modified.
void Panorama::setDirty(bool dirty) {
  dirtyFlag = dirty;
  modified = dirty;
}

void Panorama::clearDirty() {
  setDirty(false);
  modified = false;
  // Pending changes are still finished and announced. The argument true keeps finishChanges from
  // setting both flags again.
  finishChanges(true);
}

// ---- Change finishing -----------------------------------------------------------------------

void Panorama::finishChanges() { finishChanges(false); }

void Panorama::finishChanges(bool keepDirty) {
  // An empty document can have no valid marks, so the flag is needed for onImagesChanged to be
  // called.
  if (getImageCount() == 0) forceUpdate = true;
  // Drops marks of images that no longer exist, on which image() would throw: with three images,
  // {1, 3, 4} becomes {1}.
  changedImageSet.erase(changedImageSet.lower_bound(getImageCount()), changedImageSet.end());
  // Numbers that the steps below mark join the walk when they lie ahead of it.
  for (auto it = changedImageSet.begin(); it != changedImageSet.end(); ++it) {
    // The mode comes first, because recentering leaves an image with crop mode 0 alone.
    deriveCropMode(*it);
    if (image(*it).getAutoCenterCrop()) recenterAutoCrops(*it);
  }
  // Runs after the crops are settled and before the observers are called, so they see the finished
  // state.
  recomputeActiveMasks(*this, [this](unsigned int n) -> SrcPanoImage& { return image(n); });

  // Observers may detach themselves while they are told: walk a copy, in the same order.
  const std::set<PanoramaObserver*> observers = observerSet;
  for (PanoramaObserver* observer : observers) {
    // With forceUpdate the set may be empty; onPanoramaChanged is called in either case.
    if (!changedImageSet.empty() || forceUpdate) observer->onImagesChanged(*this, changedImageSet);
    observer->onPanoramaChanged(*this);
  }
  // Cleared only after the loop, since the observers are handed this very set.
  changedImageSet.clear();
  forceUpdate = false;
  if (!keepDirty) {
    modified = true;
    dirtyFlag = true;
  }
}

// An empty crop or one equal to the full image means no crop. For an image of 4000 x 3000, (0, 0,
// 4000, 3000) gives 0, while (100, 0, 3900, 3000) gives 2 with a circular crop projection and 1
// otherwise.
void Panorama::deriveCropMode(unsigned int i) {
  SrcPanoImage& img = image(i);
  const vigra::Rect2D crop = img.getCropRect();
  const vigra::Size2D size = img.getSize();
  int mode = 0;
  if (crop.right() > crop.left() && crop.bottom() > crop.top() &&
      crop != vigra::Rect2D(0, 0, size.x, size.y))
    mode = img.isCircularCropProjection() ? 2 : 1;
  img.setCropMode(mode);
}

// Moves the crop to the image centre plus the rounded centre shift. For size 4000 x 3000, shift
// (10.4, -20.6) and crop (100, 50, 3100, 2051), the centre is (2010, 1479) and the result (510,
// 479, 3510, 2479); halving drops the odd row.
vigra::Rect2D Panorama::centredCropRect(unsigned int i) const {
  const SrcPanoImage& img = image(i);
  if (img.getCropMode() == 0) return vigra::Rect2D(0, 0, 0, 0);
  const DoublePoint shift = img.getRadialDistortionCenterShift();
  const vigra::Size2D size = img.getSize();
  const vigra::Rect2D crop = img.getCropRect();
  const int cx = zeriv_utils::roundToNearestInt(shift.x) + size.x / 2;
  const int cy = zeriv_utils::roundToNearestInt(shift.y) + size.y / 2;
  const int hw = (crop.right() - crop.left()) / 2;
  const int hh = (crop.bottom() - crop.top()) / 2;
  return vigra::Rect2D(cx - hw, cy - hh, cx + hw, cy + hh);
}

void Panorama::recenterAutoCrop(unsigned int i) {
  SrcPanoImage& img = image(i);
  const vigra::Rect2D crop = img.getCropRect();
  if (img.getCropMode() == 0 || !img.getAutoCenterCrop() || !(crop.left() < crop.right()) ||
      !(crop.top() < crop.bottom()))
    return;
  const vigra::Rect2D centred = centredCropRect(i);
  // A crop one pixel wide or high has a half size of 0 and would become empty, so it stays as it
  // is.
  if (!(centred.left() < centred.right()) || !(centred.top() < centred.bottom())) return;
  img.setCropRect(centred);
  markImageChanged(i);
}

// Images that share the centre shift with i have their crop centre moved too, so their automatic
// crops follow.
void Panorama::recenterAutoCrops(unsigned int i) {
  recenterAutoCrop(i);
  for (unsigned int k : imagesSharingLink(i, IVE_RadialDistortionCenterShift))
    if (k != i) recenterAutoCrop(k);
}

}  // namespace ZerivBase
