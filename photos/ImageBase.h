// Common base of the program's image objects: a photo or panorama with its file name, size,
// lens values, EXIF data and orientation code.
#pragma once

#include "photos/FileStamp.h"

#include <exiv2/exif.hpp>
#include <wx/image.h>
#include <wx/string.h>

#include <memory>
#include <string>

class ImageBase {
 public:
  ImageBase() = default;
  // Removes the photo's copy from the image cache.
  virtual ~ImageBase();

  ImageBase(const ImageBase&) = delete;
  ImageBase& operator=(const ImageBase&) = delete;

  // The picture, or null. The holder may keep the pointer as long as it likes: the picture
  // stays valid even after the cache replaces or drops its copy. Keep the pointer, not a
  // wxImage copy of it (which would share the buffer without keeping it alive); use
  // wxImage::Copy() for pixels of one's own.
  virtual std::shared_ptr<wxImage> getImage() = 0;

  // Orientation code in the EXIF convention, 1 to 8: how the held pixels lie against the
  // pixels as the file stores them (1: as stored). A quarter turn clockwise from 1 gives 8.
  virtual void setOrientation(int code) { m_orientation = code; }
  int getOrientation() const { return m_orientation; }

  void setFileName(const wxString& name) { m_fileName = name; }
  const wxString& GetFileName() const { return m_fileName; }

  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }

  // Lens values in degrees; 0 until the lens settings set them.
  void setHFOV(double degrees) { m_hfov = degrees; }
  double getHFOV() const { return m_hfov; }
  void setVFOV(double degrees) { m_vfov = degrees; }
  double getVFOV() const { return m_vfov; }

  void setExifData(const Exiv2::ExifData& data) { m_exif = data; }
  Exiv2::ExifData getExifData() const { return m_exif; }

  // Enters the picture into the image cache under the file name and reads the file's EXIF
  // data (JPEG only; anything unreadable leaves it empty). False when the cache took nothing.
  bool registerImage(const wxImage& image);

  // Decodes the file, reads its EXIF data, and caches the picture as this kind of image holds
  // it (see heldPicture) with that picture's size. False, with nothing cached and the size
  // left alone, when the file is missing or cannot be decoded.
  bool loadFromFile();
  // Why the last loadFromFile refused the file, naming it; empty when it loaded, or failed with
  // nothing more to say than that it is no picture.
  const std::string& loadFailure() const { return m_loadFailure; }

  // Replaces the cached pixels of this photo; null when the photo is not cached or the new
  // pixels could not be stored.
  std::shared_ptr<wxImage> updateCachedImage(const wxImage& image);

  // The file's size and time when loadFromFile (or a re-read) read it; exists is false for an
  // image that was never read from its file.
  const FileStamp& loadedStamp() const { return m_loadedStamp; }
  // True when the file read before is no longer what was read: saved over, cut or deleted.
  bool fileChangedSinceLoad() const;

 protected:
  // The EXIF data of the file (JPEG only; empty otherwise or when unreadable).
  Exiv2::ExifData exifOfFile() const;
  void readExifOfFile() { m_exif = exifOfFile(); }

  // The picture to hold, made from the pixels as the file stores them and the orientation code
  // the file gives them (photoOrientation), with the file's EXIF data read already. The stored
  // pixels themselves here.
  virtual wxImage heldPicture(const wxImage& stored, int /*orientation*/) { return stored; }

  int m_width = 0;
  int m_height = 0;
  wxString m_fileName;
  std::string m_loadFailure;
  double m_hfov = 0.0;
  double m_vfov = 0.0;
  Exiv2::ExifData m_exif;
  int m_orientation = 1;
  FileStamp m_loadedStamp;
};
