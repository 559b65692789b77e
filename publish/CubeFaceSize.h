// How a cube strip's face and the spherical panorama it is cut from, or turned back into, are
// sized against each other: the face is 0.6 of the sphere's height, truncated.
#pragma once

namespace cube_face_size {

// The face of the strip that a sphere of this height converts to.
int faceOfSphere(int sphereHeight);

// The height of the sphere that a strip with faces of this size converts back to.
int sphereOfFace(int face);

// The lowest sphere whose conversion gives faces of exactly this size: what a cube save
// stitches, so that the strip written has the face the user chose. 0 for a face below 1 or
// one that no sphere of int height gives.
int sphereForFace(int face);

}  // namespace cube_face_size
