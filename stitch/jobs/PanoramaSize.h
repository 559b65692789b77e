// The sizes a saved sphere can have: the one the save dialog proposes from the last choices,
// the full size at which the photos keep their own detail, and the limits of both. The save
// dialog and the command line ask here, so that they offer the same panorama.
#pragma once

class SavePanoConf;
class StitchDocument;

namespace pano_size {

constexpr int kMinHeight = 20;
constexpr int kMaxSphereHeight = 20000;
constexpr int kMaxCubeFace = 12000;
// What the dialog puts in place of a height it cannot take.
constexpr int kInvalidReplacement = 1000;

struct SphereSize {
  int width = 0;
  int height = 0;
};

// A proposed height (of a sphere, or a cube's face) lowered to the full one where that is
// known (above 0) and smaller: a save at the proposed size never enlarges the photos.
int notAboveFull(int proposed, int full);

// The sphere the dialog proposes: the last saved height as the dialog corrects it, at most the
// full height (fullHeight; 0 when not known), twice as wide.
SphereSize proposedSphere(const SavePanoConf& conf, int fullHeight = 0);

// The sphere at which one panorama pixel at a placed photo's centre is one of its own pixels,
// for the photo with the finest detail, as the save dialog offers it: past the usual limit
// where the photos need it. {0, 0} when the document has no placed photo.
SphereSize fullSphere(StitchDocument& document);

// True for a sphere width within the limits (twice a height the dialog takes).
bool isSphereWidth(long long width);

}  // namespace pano_size
