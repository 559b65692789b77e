// The panorama kinds the viewer draws, and the choice of kind from an image's shape.
#pragma once

enum PanoKind { kPanoNone = 0, kPanoSphere = 1, kPanoCube = 2 };

// A non-zero `requested` kind is taken as it is; kind 0 decides from the size: width twice the
// height is a sphere, a side six times the other a cube strip; any other shape keeps `previous`.
int ChoosePanoKind(int requested, int width, int height, int previous);

// The kind a page shows a panorama of the given kind as: a picture of no kind that is nearly
// spherical (isNearlySpherical) is still a full sphere and is drawn as one.
int ShownPanoKind(int kind, int width, int height);
