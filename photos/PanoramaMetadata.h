// What a saved panorama tells the programs that open it: the 360 viewers' equirectangular
// properties (its place on the whole sphere when it holds only a part of it), the camera, lens,
// dates and place of its photos, and their colour profile.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Where a picture lies on the sphere it stands for; the whole sphere unless it was cut. A box
// across the sphere's seam runs on from its right edge at column 0 (left + width > fullWidth).
struct SpherePlacement {
  int fullWidth = 0, fullHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;

  bool IsCut() const { return left != 0 || top != 0 || width != fullWidth || height != fullHeight; }
};

struct PanoramaMetadata {
  // A sphere gets the equirectangular properties; a cube strip only what its photos tell.
  bool sphere = true;
  SpherePlacement placement;
  int photoCount = 0;
  std::string make, model, lens;
  // EXIF dates ("YYYY:MM:DD HH:MM:SS"): the earliest and the latest a photo was taken.
  std::string firstDate, lastDate;
  // The EXIF GPS tags of the first photo that has a position, as key and text value.
  std::vector<std::pair<std::string, std::string>> gps;
  // The compass heading of the sphere's centre, where a photo's own heading tells it.
  std::optional<double> heading;
  // The profile every photo carries, byte for byte; empty where they carry none or differ.
  std::vector<unsigned char> icc;
};

// One photo of the panorama and where its centre lies on the sphere (degrees, right positive).
struct PlacedPhoto {
  std::string path;
  double yaw = 0;
};

// What the photos tell; a photo that cannot be read tells nothing (and so leaves no shared
// profile). Never throws on a photo's content.
PanoramaMetadata CollectPhotoMetadata(const std::vector<PlacedPhoto>& photos);

// The metadata written into the picture file at path (JPEG, TIFF or PNG; a PNG takes the camera
// facts as XMP, its standard place); false with why when the file could not be rewritten, which
// then stays as it was (the rewrite goes to a copy beside it, which replaces it once complete).
// Other formats are left alone (true).
bool WritePanoramaMetadata(const std::string& path, const PanoramaMetadata& metadata, std::string& why);

// What a panorama file made by this program (or another that writes the same tags) tells of
// its photos, for a picture made from it: the placement is left empty. Never throws; a file
// without metadata gives none.
PanoramaMetadata ReadPanoramaMetadata(const std::string& path);

// The placement an equirectangular picture's properties give, checked against its own size:
// none where the file carries none, or where they do not fit the picture (which is then taken as
// it is). Never throws.
std::optional<SpherePlacement> ReadSpherePlacement(const std::string& path, int pictureWidth, int pictureHeight);

// The program's name and version, as a panorama names the software that made it.
std::string StitchingSoftwareName();
