// A picture that holds only part of a sphere, read back as the whole sphere it stands for: its
// pixels at their place on black, where its equirectangular tags say (see PanoramaMetadata).
#pragma once

#include "photos/PanoramaMetadata.h"
#include "photos/PictureRows.h"

#include <memory>
#include <string>

#include <wx/image.h>
#include <wx/string.h>

// The whole sphere of a cut one, row by row: the rows the file holds at their place, black
// elsewhere. A JPEG keeps its DCT scaling: the sphere's scale is applied to the file's own
// blocks, which lie on the sphere's 8-pixel grid when this program cut it.
std::unique_ptr<PictureRows> PlacedSphereRows(std::unique_ptr<PictureRows> rows, const SpherePlacement& placement);

// OpenPictureRows, a cut sphere read back whole.
std::unique_ptr<PictureRows> OpenPanoramaRows(const wxString& path, std::string& why);

// The placement the file's tags give for a picture of that size, where it was cut from a sphere.
std::optional<SpherePlacement> CutSpherePlacement(const wxString& path, int width, int height);

// picture, when the file's tags place it on a sphere, becomes that whole sphere; false (picture
// as it was) when it is not placed or the sphere cannot be held.
bool PlaceOnSphere(const wxString& path, wxImage& picture);

// loadImageFile, a cut sphere read back whole.
bool loadPanoramaFile(const wxString& path, wxImage& image, std::string* why = nullptr);
