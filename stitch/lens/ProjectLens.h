// The lens settings of a project as detection finds them on one of its photos: the kind, the
// fields of view, the crop and, for circular and drum fisheyes, the picture circle. The window
// and the command line both store what this gives on every photo.
#pragma once

#include "stitch/LmqData.h"

class LensTypeDetector;
class OriginalImage;

// knownType: the kind the user chose (then only the angles and the circle are found); null
// lets the photo's EXIF data decide, asking the detector's question when they cannot. False
// when the photo's pixels cannot be read.
bool DetectPhotoLens(LensTypeDetector& detector, OriginalImage& photo, const int* knownType,
                     LensSettings& settings);
