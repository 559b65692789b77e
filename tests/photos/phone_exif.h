// The EXIF data a phone writes into its photos: the camera named, the orientation, and only
// the 35 mm equivalent focal length to tell the lens (phones are in no lens list).
#pragma once

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <string>

namespace phone_exif {

inline void write(const std::string& file, uint16_t focal35, uint16_t orientation = 6) {
  auto image = Exiv2::ImageFactory::open(file);
  image->readMetadata();
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Apple";
  exif["Exif.Image.Model"] = "iPhone 12";
  exif["Exif.Image.Orientation"] = orientation;
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(42, 10);
  exif["Exif.Photo.FocalLengthIn35mmFilm"] = focal35;
  image->setExifData(exif);
  image->writeMetadata();
}

}  // namespace phone_exif
