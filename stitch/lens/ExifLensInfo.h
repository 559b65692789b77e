// What a photo's EXIF data tell about its lens (the camera's make and model, the focal
// length), and, when lens detection cannot use them, the reason the user is asked instead.
#pragma once

#include <exiv2/exif.hpp>
#include <wx/string.h>

#include <string>

struct ExifLensInfo {
  std::string make;
  std::string model;
  double focalLength = 0.0;  // not greater than 0 when the data hold none that can be read
  double focalLength35 = 0.0;  // the 35 mm film equivalent; 0 when not given
  // Sensor pixels per millimetre along the stored picture's x and y; 0 when not given.
  double focalPlaneX = 0.0, focalPlaneY = 0.0;
  std::string lens;  // the lens's name, from the standard tags or the maker's notes
  int orientation = 1;
};

// Never throws: an entry that cannot be read counts as absent.
ExifLensInfo readExifLensInfo(const Exiv2::ExifData& exif);

// The millimetres an EXIF focal length spells: a rational or a number as it is, a text such
// as "35mm" or "35" as the number written; 0 when it spells none.
double exifFocalLength(const Exiv2::Value& value);

// The focal lengths real lenses have. The fisheyes of phones and small sensors come down to
// about 1.5 mm and the longest photographic lenses reach about 5200 mm; a value far outside is
// a camera's or an editor's writing error, and an angle worked out from it would be nonsense.
constexpr double kShortestLensFocalLength = 1.0;
constexpr double kLongestLensFocalLength = 10000.0;
bool isLensFocalLength(double mm);

// The lens's name says it is a fisheye ("Fisheye", "Fish-eye", "fish eye").
bool lensSaysFisheye(const ExifLensInfo& info);

// The angles of the photo as shown (width x height, after its orientation) from what the EXIF
// data tell without the lens list: the 35 mm equivalent, else the focal length over the
// sensor size the focal-plane resolution gives. fisheye: the equidistant projection the
// stitcher models fisheyes with, else the rectilinear one. False when the data tell neither.
bool exifFieldOfView(const ExifLensInfo& info, int width, int height, bool fisheye, double& hfov,
                     double& vfov);

enum class LensQuestionReason {
  NoExif,           // the photo carries no EXIF data at all
  NoFocalLength,    // EXIF data, but no focal length that can be read
  NoLensFocalLength,  // a focal length that no lens has
  CameraUnnamed,    // a focal length, but no make or no model to look the camera up by
  CameraNotListed,  // a named camera that the lens list does not hold
};

LensQuestionReason lensQuestionReason(bool hasExif, const ExifLensInfo& info);

// The first line of the image-type question, for the reason and what the photo said.
wxString lensQuestionText(LensQuestionReason reason, const ExifLensInfo& info);
