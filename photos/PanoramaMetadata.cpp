/*
 * Carries facts about the source photos into a saved panorama and back out again, with Exiv2 doing
 * the parsing and writing. CollectPhotoMetadata merges the photos into one PanoramaMetadata,
 * WritePanoramaMetadata stores that in a picture file, and ReadPanoramaMetadata rebuilds it from
 * such a file, while ReadSpherePlacement reads only the box on the sphere. Each of them calls
 * PrepareXmpParser before it touches Exiv2. Exiv2 and standard exceptions raised while a file is
 * parsed are caught here, so callers see empty fields, no placement, or false with a reason.
 */
#include "photos/PanoramaMetadata.h"

#include "photos/ImageFile.h"
#include "photos/XmpSetup.h"
#include "shell/SafeFileWrite.h"

#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <system_error>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr const char* kGpsPrefix = "Exif.GPSInfo.";

// An absent tag and a blank one both give an empty string, so callers need only test empty()
// before falling back to another source.
std::string exifText(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end()) return {};
  std::string text = it->toString();
  // ASCII tags carry their terminating zeros and padding blanks.
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
}

// "YYYY:MM:DD HH:MM:SS" with digits where digits belong (cameras write blanks for unknowns).
bool isExifDate(const std::string& text) {
  if (text.size() < 19) return false;
  for (std::size_t i = 0; i < 19; ++i) {
    const char c = text[i];
    const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
    // Position 10 must be the blank between date and time; the other four separators must be
    // colons. The cast keeps isdigit defined for bytes above 127.
    if (separator ? c != (i == 10 ? ' ' : ':') : !std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return text.compare(0, 4, "0000") != 0;
}

// The XMP form of an EXIF date.
std::string xmpDate(const std::string& exifDate) {
  std::string d = exifDate.substr(0, 19);
  d[4] = d[7] = '-';
  d[10] = 'T';
  return d;
}

// Returns a copy, because the image owns its buffer and is gone when the caller's scope ends.
// Empty means no profile in either place.
std::vector<unsigned char> iccOf(Exiv2::Image& image) {
  if (image.iccProfileDefined()) {
    const Exiv2::DataBuf* buf = image.iccProfile();
    if (buf && buf->size_ > 0) return std::vector<unsigned char>(buf->pData_, buf->pData_ + buf->size_);
  }
  // A TIFF keeps its profile as a tag of its own.
  const Exiv2::ExifData& exif = image.exifData();
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
  if (it == exif.end() || it->size() == 0) return {};
  std::vector<unsigned char> bytes(it->size());
  it->copy(bytes.data(), Exiv2::invalidByteOrder);
  return bytes;
}

// fmod keeps the sign of its argument, so negative angles need a full turn added: -370 becomes -10
// and then 350.
double normalDegrees(double d) {
  d = std::fmod(d, 360.0);
  return d < 0 ? d + 360.0 : d;
}

std::string lowerExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: "/a.b/pano" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

void setXmpInt(Exiv2::XmpData& xmp, const char* key, long value) {
  xmp[key] = Exiv2::XmpTextValue(std::to_string(value));
}

void addSphereProperties(Exiv2::XmpData& xmp, const PanoramaMetadata& m) {
  const SpherePlacement& p = m.placement;
  xmp["Xmp.GPano.ProjectionType"] = Exiv2::XmpTextValue("equirectangular");
  xmp["Xmp.GPano.UsePanoramaViewer"] = Exiv2::XmpTextValue("True");
  setXmpInt(xmp, "Xmp.GPano.FullPanoWidthPixels", p.fullWidth);
  setXmpInt(xmp, "Xmp.GPano.FullPanoHeightPixels", p.fullHeight);
  setXmpInt(xmp, "Xmp.GPano.CroppedAreaImageWidthPixels", p.width);
  setXmpInt(xmp, "Xmp.GPano.CroppedAreaImageHeightPixels", p.height);
  setXmpInt(xmp, "Xmp.GPano.CroppedAreaLeftPixels", p.left);
  setXmpInt(xmp, "Xmp.GPano.CroppedAreaTopPixels", p.top);
  setXmpInt(xmp, "Xmp.GPano.SourcePhotosCount", m.photoCount);
  if (!m.firstDate.empty()) xmp["Xmp.GPano.FirstPhotoDate"] = Exiv2::XmpTextValue(xmpDate(m.firstDate));
  if (!m.lastDate.empty()) xmp["Xmp.GPano.LastPhotoDate"] = Exiv2::XmpTextValue(xmpDate(m.lastDate));
  xmp["Xmp.GPano.StitchingSoftware"] = Exiv2::XmpTextValue(StitchingSoftwareName());
  if (m.heading) {
    char text[32];
    // to_chars ignores the locale, so the decimal sign stays a point, and it writes no terminating
    // zero, so the string is built from the range up to end. A heading of 123.46 becomes "123.5".
    const auto end = std::to_chars(text, text + sizeof text, *m.heading, std::chars_format::fixed, 1).ptr;
    xmp["Xmp.GPano.PoseHeadingDegrees"] = Exiv2::XmpTextValue(std::string(text, end));
  }
}

// The camera facts in the XMP namespaces that carry them, for a format without an EXIF place.
void addCameraXmp(Exiv2::XmpData& xmp, const PanoramaMetadata& m) {
  if (!m.make.empty()) xmp["Xmp.tiff.Make"] = Exiv2::XmpTextValue(m.make);
  if (!m.model.empty()) xmp["Xmp.tiff.Model"] = Exiv2::XmpTextValue(m.model);
  if (!m.lens.empty()) xmp["Xmp.exifEX.LensModel"] = Exiv2::XmpTextValue(m.lens);
  if (!m.firstDate.empty()) xmp["Xmp.exif.DateTimeOriginal"] = Exiv2::XmpTextValue(xmpDate(m.firstDate));
  // Orientation 1 has viewers show the pixels as stored, without turning them.
  xmp["Xmp.tiff.Orientation"] = Exiv2::XmpTextValue("1");
  xmp["Xmp.xmp.CreatorTool"] = Exiv2::XmpTextValue(StitchingSoftwareName());
}

void addCameraExif(Exiv2::ExifData& exif, const PanoramaMetadata& m) {
  if (!m.make.empty()) exif["Exif.Image.Make"] = m.make;
  if (!m.model.empty()) exif["Exif.Image.Model"] = m.model;
  if (!m.lens.empty()) exif["Exif.Photo.LensModel"] = m.lens;
  if (!m.firstDate.empty()) exif["Exif.Photo.DateTimeOriginal"] = m.firstDate;
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
  exif["Exif.Image.Software"] = StitchingSoftwareName();
  for (const auto& [key, value] : m.gps) {
    try {
      Exiv2::ExifKey k(key);
      // The values were kept as text, so each is parsed again in the type Exiv2 has for its tag;
      // read gives nonzero when the text does not fit, and the tag is skipped. add stores a clone,
      // so v keeps its own value.
      Exiv2::Value::AutoPtr v = Exiv2::Value::create(k.defaultTypeId());
      if (v->read(value) == 0) exif.add(k, v.get());
    } catch (const Exiv2::AnyError&) {
      // a tag this library cannot write back is left out
    }
  }
}

}  // namespace

std::string StitchingSoftwareName() { return std::string("Velmora ") + VELMORA_VERSION; }

PanoramaMetadata CollectPhotoMetadata(const std::vector<PlacedPhoto>& photos) {
  PrepareXmpParser();
  PanoramaMetadata m;
  // Counts the photos that cannot be read as well.
  m.photoCount = static_cast<int>(photos.size());
  bool everyProfile = !photos.empty();
  // True only during the first pass, whether or not that photo could be read.
  bool firstProfile = true;
  for (const PlacedPhoto& photo : photos) {
    std::vector<unsigned char> profile;
    try {
      // Parsed from a copy in memory: a photo cut while mapped would end the process.
      std::vector<unsigned char> bytes;
      const wxString path = wxString::FromUTF8(photo.path.c_str());
      // Caught at the end of this same pass, so a bad photo leaves its profile empty and the loop
      // goes on to the next one.
      if (!readImageFileBytes(path, bytes) || bytes.empty()) throw std::runtime_error("unreadable");
      // The image reads from bytes, which is declared before it and so is destroyed after it.
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
      if (!image.get()) throw std::runtime_error("not a picture");
      image->readMetadata();
      const Exiv2::ExifData& exif = image->exifData();
      // Make, model and lens are filled one by one from the first photo that has each, so they can
      // come from different photos.
      if (m.make.empty()) m.make = exifText(exif, "Exif.Image.Make");
      if (m.model.empty()) m.model = exifText(exif, "Exif.Image.Model");
      if (m.lens.empty()) m.lens = exifText(exif, "Exif.Photo.LensModel");
      std::string date = exifText(exif, "Exif.Photo.DateTimeOriginal");
      // The general date tag stands in when the time of taking is missing or malformed.
      if (!isExifDate(date)) date = exifText(exif, "Exif.Image.DateTime");
      if (isExifDate(date)) {
        date.resize(19);
        // Comparing text gives time order because every field has a fixed width and the largest
        // unit comes first: "2023:05:04 10:11:12" sorts before "2023:05:04 10:15:00".
        if (m.firstDate.empty() || date < m.firstDate) m.firstDate = date;
        if (m.lastDate.empty() || date > m.lastDate) m.lastDate = date;
      }
      // Runs until one photo has given GPS tags, so place and heading come from the same photo.
      // The name test drops GPSImgDirectionRef too, since that name contains GPSImgDirection.
      if (m.gps.empty() && exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) != exif.end()) {
        // The place is the panorama's; one photo's compass direction is not its centre's, which
        // the heading below gives.
        for (const Exiv2::Exifdatum& d : exif)
          if (d.key().rfind(kGpsPrefix, 0) == 0 && d.key().find("GPSImgDirection") == std::string::npos)
            m.gps.emplace_back(d.key(), d.value().toString());
        const auto dir = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSImgDirection"));
        if (dir != exif.end() && dir->count() == 1) {
          // The photo points yaw degrees to the right of the sphere's centre, so the centre's
          // heading is the difference: direction 90 with yaw 120 gives -30, stored as 330.
          const double degrees = dir->toFloat(0);
          if (std::isfinite(degrees) && std::isfinite(photo.yaw)) m.heading = normalDegrees(degrees - photo.yaw);
        }
      }
      profile = iccOf(*image);
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    // The first photo's profile becomes the candidate and each later one must equal it. A photo
    // without a profile, or one that failed to parse, rules out a shared profile for good.
    if (profile.empty()) {
      everyProfile = false;
    } else if (firstProfile) {
      m.icc = std::move(profile);
    } else if (profile != m.icc) {
      everyProfile = false;
    }
    firstProfile = false;
  }
  // The candidate is still held after a mismatch: with profiles A, A, B it is A here, and has to
  // go.
  if (!everyProfile) m.icc.clear();
  return m;
}

bool WritePanoramaMetadata(const std::string& path, const PanoramaMetadata& m, std::string& why) {
  const std::string ext = lowerExtension(path);
  const bool png = ext == "png";
  if (!png && ext != "jpg" && ext != "jpeg" && ext != "tif" && ext != "tiff") return true;
  PrepareXmpParser();
  const std::filesystem::path file(path);
  try {
    // Exiv2 rewrites a file where it lies; a full disk would cut the panorama short. It
    // rewrites a copy, which replaces the file only once complete.
    ReplaceFileVia(file, FileMode::Plain, [&](const std::filesystem::path& temp) {
      // Without overwrite_existing the copy would fail if temp is already there.
      std::filesystem::copy_file(file, temp, std::filesystem::copy_options::overwrite_existing);
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(temp.string());
      if (!image.get()) throw std::runtime_error("not a picture");
      // Reading first keeps the tags the file already has, as writeMetadata stores the whole set
      // held by the image.
      image->readMetadata();
      Exiv2::XmpData& xmp = image->xmpData();
      if (m.sphere) addSphereProperties(xmp, m);
      if (png)
        addCameraXmp(xmp, m);
      else
        addCameraExif(image->exifData(), m);
      // A TIFF's profile tag is made from this as well.
      if (!m.icc.empty()) {
        // setIccProfile takes over the buffer it is given, so it gets a copy and m.icc stays
        // intact. The false turns off Exiv2's check of the profile, and the bytes go in as the
        // photos had them.
        Exiv2::DataBuf profile(m.icc.data(), static_cast<long>(m.icc.size()));
        image->setIccProfile(profile, false);
      }
      image->writeMetadata();
      return true;
    });
    return true;
  } catch (const Exiv2::AnyError& e) {
    why = "the metadata of " + path + " could not be written: " + e.what();
  } catch (const std::exception& e) {
    why = "the metadata of " + path + " could not be written: " + e.what();
  }
  return false;
}

// Fields are filled in order, so if Exiv2 throws midway the result keeps what was read up to then.
// sphere and placement stay at their defaults.
PanoramaMetadata ReadPanoramaMetadata(const std::string& path) {
  PrepareXmpParser();
  PanoramaMetadata m;
  try {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    if (!image.get()) return m;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const Exiv2::XmpData& xmp = image->xmpData();
    const auto xmpText = [&xmp](const char* key) {
      const auto it = xmp.findKey(Exiv2::XmpKey(key));
      return it == xmp.end() ? std::string() : it->toString();
    };
    // EXIF wins and XMP fills the gaps; a PNG written by WritePanoramaMetadata has its camera
    // facts only in XMP.
    const auto either = [&](const char* exifKey, const char* xmpKey) {
      const std::string t = exifText(exif, exifKey);
      return t.empty() ? xmpText(xmpKey) : t;
    };
    m.make = either("Exif.Image.Make", "Xmp.tiff.Make");
    m.model = either("Exif.Image.Model", "Xmp.tiff.Model");
    m.lens = either("Exif.Photo.LensModel", "Xmp.exifEX.LensModel");
    // XMP dates back into EXIF's form.
    const auto exifDate = [](std::string d) {
      if (d.size() < 19) return std::string();
      d.resize(19);
      d[4] = d[7] = ':';
      d[10] = ' ';
      return isExifDate(d) ? d : std::string();
    };
    std::string first = exifText(exif, "Exif.Photo.DateTimeOriginal");
    if (!isExifDate(first)) first = exifDate(xmpText("Xmp.GPano.FirstPhotoDate"));
    if (!isExifDate(first)) first = exifDate(xmpText("Xmp.exif.DateTimeOriginal"));
    if (isExifDate(first)) m.firstDate = first.substr(0, 19);
    const std::string last = exifDate(xmpText("Xmp.GPano.LastPhotoDate"));
    // Without a last date of its own, the panorama counts as taken at a single moment.
    m.lastDate = last.empty() ? m.firstDate : last;
    for (const Exiv2::Exifdatum& d : exif)
      if (d.key().rfind(kGpsPrefix, 0) == 0) m.gps.emplace_back(d.key(), d.value().toString());
    const std::string count = xmpText("Xmp.GPano.SourcePhotosCount");
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // At most six digits keep stoi in range. The empty test is needed because all_of accepts an
    // empty text, on which stoi would throw and end the reading before the heading and profile.
    if (!count.empty() && count.size() < 7 && std::all_of(count.begin(), count.end(), digit))
      m.photoCount = std::stoi(count);
    const std::string heading = xmpText("Xmp.GPano.PoseHeadingDegrees");
    if (!heading.empty()) {
      double h = 0;
      const auto [end, error] = std::from_chars(heading.data(), heading.data() + heading.size(), h);
      // The number must use up the whole text, so "12.5 deg" gives no heading rather than 12.5.
      if (error == std::errc() && end == heading.data() + heading.size() && std::isfinite(h))
        m.heading = normalDegrees(h);
    }
    m.icc = iccOf(*image);
  } catch (const Exiv2::AnyError&) {
  } catch (const std::exception&) {
  }
  return m;
}

std::optional<SpherePlacement> ReadSpherePlacement(const std::string& path, int pictureWidth, int pictureHeight) {
  PrepareXmpParser();
  try {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    if (!image.get()) return std::nullopt;
    image->readMetadata();
    const Exiv2::XmpData& xmp = image->xmpData();
    const auto text = [&xmp](const char* key) {
      const auto it = xmp.findKey(Exiv2::XmpKey(key));
      return it == xmp.end() ? std::string() : it->toString();
    };
    const auto number = [&text](const char* key, long& out) {
      const std::string t = text(key);
      // Digits only means no negative value gets through. Nine digits at most also keep the sums
      // below in range where long has 32 bits: top + height and 2 * fh reach 1999999998 at most.
      if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
      out = std::stol(t);
      return true;
    };
    if (text("Xmp.GPano.ProjectionType") != "equirectangular") return std::nullopt;
    long fw, fh, w, h, l, t;
    // All six numbers are required; a partial set gives no placement.
    if (!number("Xmp.GPano.FullPanoWidthPixels", fw) || !number("Xmp.GPano.FullPanoHeightPixels", fh) ||
        !number("Xmp.GPano.CroppedAreaImageWidthPixels", w) || !number("Xmp.GPano.CroppedAreaImageHeightPixels", h) ||
        !number("Xmp.GPano.CroppedAreaLeftPixels", l) || !number("Xmp.GPano.CroppedAreaTopPixels", t))
      return std::nullopt;
    // Tags the picture no longer matches (scaled or cut since) place nothing. A box may run
    // round the sphere's seam, but not round it twice.
    if (w != pictureWidth || h != pictureHeight || l >= fw || w > fw || t + h > fh || fw < 2 || fh < 1 ||
        std::labs(fw - 2 * fh) > 2)
      return std::nullopt;
    // A picture 2000 wide at left 7000 on an 8000 x 4000 sphere gets this far: it covers columns
    // 7000 to 7999 and then 0 to 999, so left + width is 9000.
    SpherePlacement p;
    p.fullWidth = static_cast<int>(fw), p.fullHeight = static_cast<int>(fh);
    p.left = static_cast<int>(l), p.top = static_cast<int>(t), p.width = static_cast<int>(w),
    p.height = static_cast<int>(h);
    return p;
  } catch (const Exiv2::AnyError&) {
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
