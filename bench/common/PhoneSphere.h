// A full sphere as a phone takes it by hand: 26 portrait shots of a room of real photographs
// (three rows, one straight up, one straight down), the pupil ahead of the point the phone
// turns about, each shot exposed on its own, stored landscape with EXIF orientation 6 and the
// 35 mm equivalent focal length, as phones write them. For the stitch tests and a walk
// through the command line.
#pragma once

#include "bench/common/ClearSky.h"
#include "bench/common/CubeViews.h"

#include <exiv2/exiv2.hpp>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace phone_sphere {

struct Phone {
  int longSide = 480, shortSide = 360;  // pixels as stored, landscape
  int focal35 = 26;                     // the 35 mm equivalent, across the long side's 36 mm
  double pupilMetres = 0.12;            // ahead of the point it turns about
  double roomMetres = 10.0;             // half the edge of the cubic hall: walls 10 to 17 m off
  int quality = 92;
};

struct Shot {
  clear_sky::Pose pose;  // of the photo as shown, upright
  double ev;             // the exposure the camera chose against the mean, in stops
};

// The field of view across the photo as shown (the stored short side), degrees.
inline double shownHfov(const Phone& phone) {
  const double focal = phone.focal35 / 36.0 * phone.longSide;
  return 2 * std::atan(phone.shortSide / 2.0 / focal) / clear_sky::kDeg;
}

// Twelve round the horizon, six 45 degrees up and six down between them, then the zenith and
// the nadir; a hand's wobble of a degree or so, and auto-exposure within a stop either way.
inline std::vector<Shot> shots() {
  std::vector<Shot> out;
  const auto wobble = [](int i, double scale) { return scale * std::sin(i * 1.7 + scale); };
  const auto add = [&](double yaw, double pitch) {
    const int i = static_cast<int>(out.size());
    out.push_back({{yaw + wobble(i, 0.8), pitch + wobble(i, 0.6), wobble(i, 1.2)}, std::sin(2.3 * i)});
  };
  for (int i = 0; i < 12; ++i) add(30.0 * i - 180, 0);
  for (int i = 0; i < 6; ++i) add(60.0 * i - 165, 45);
  for (int i = 0; i < 6; ++i) add(60.0 * i - 135, -45);
  out.push_back({{20, 90, 0}, 0.9});
  out.push_back({{-70, -90, 0}, -0.6});
  return out;
}

// The camera's picture of the shot as shown, upright; its light scaled by the exposure.
inline wxImage shown(const CubeViews& room, const Phone& phone, const Shot& shot) {
  wxImage view = room.view(phone.shortSide, phone.longSide, shownHfov(phone), shot.pose.yaw, shot.pose.pitch,
                           shot.pose.roll, phone.pupilMetres / phone.roomMetres);
  const double gain = std::exp2(shot.ev / 2.2);  // in the picture's gamma
  unsigned char* px = view.GetData();
  for (long k = 0, n = 3L * view.GetWidth() * view.GetHeight(); k < n; ++k)
    px[k] = static_cast<unsigned char>(std::clamp(std::lround(px[k] * gain), 0L, 255L));
  return view;
}

// Writes the shots as the phone stores them into the folder (IMG_0101.jpg ...); the paths.
// Empty when the room's photographs are missing.
inline std::vector<std::string> write(const std::filesystem::path& folder, const Phone& phone = Phone(),
                                      const std::vector<Shot>& set = shots()) {
  const double focal = phone.focal35 / 36.0 * phone.longSide;
  CubeViews room(static_cast<int>(std::lround(2 * focal)));
  if (!room.ok()) return {};
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < set.size(); ++i) {
    // Orientation 6: the stored pixels turned a quarter counter-clockwise from upright.
    wxImage stored = shown(room, phone, set[i]).Rotate90(false);
    stored.SetOption(wxIMAGE_OPTION_QUALITY, phone.quality);
    const std::string path = (folder / ("IMG_" + std::to_string(101 + i) + ".jpg")).string();
    if (!stored.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_JPEG)) return {};
    auto file = Exiv2::ImageFactory::open(path);
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    exif["Exif.Image.Make"] = "Fixture Phones";
    exif["Exif.Image.Model"] = "FP 26";
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(6);
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = static_cast<std::uint16_t>(phone.focal35);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(42, 10);
    exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(phone.longSide);
    exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(phone.shortSide);
    file->writeMetadata();
    paths.push_back(path);
  }
  return paths;
}

}  // namespace phone_sphere
