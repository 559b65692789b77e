#include "photos/ImageBase.h"

#include "photos/ImageCache.h"
#include "photos/ImageFile.h"
#include "photos/PhotoOrientation.h"
#include "photos/XmpSetup.h"

#include <exiv2/error.hpp>
#include <exiv2/image.hpp>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <exception>
#include <vector>
#include <string>

namespace {

bool isJpegName(const wxString& fileName) {
  const wxString ext = wxFileName(fileName).GetExt();
  return ext.IsSameAs("jpg", false) || ext.IsSameAs("jpeg", false);
}

// EXIF of a photo file; empty when the file cannot be opened or read. The file comes from
// outside, so nothing Exiv2 throws may escape.
Exiv2::ExifData readExif(const wxString& path) {
  PrepareXmpParser();
  try {
    // Exiv2 maps a TIFF-structured file to parse it, and a file cut while it is mapped would
    // kill the process: it parses a copy in memory instead.
    std::vector<unsigned char> bytes;
    if (!readImageFileBytes(path, bytes) || bytes.empty()) return Exiv2::ExifData();
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    if (!image.get()) return Exiv2::ExifData();
    image->readMetadata();
    return image->exifData();
  } catch (const Exiv2::AnyError&) {
  } catch (const std::exception&) {
  }
  return Exiv2::ExifData();
}

}  // namespace

ImageBase::~ImageBase() {
  if (m_fileName.empty()) return;
  if (ImageCache* cache = ImageCache::existingInstance()) cache->removeImage(m_fileName);
}

bool ImageBase::registerImage(const wxImage& image) {
  if (!ImageCache::getInstance()->addImage(m_fileName, image, true)) return false;
  readExifOfFile();
  return true;
}

Exiv2::ExifData ImageBase::exifOfFile() const {
  if (!isJpegName(m_fileName) || m_fileName.empty()) return Exiv2::ExifData();
  return readExif(m_fileName);
}

bool ImageBase::loadFromFile() {
  if (!wxFileExists(m_fileName)) return false;
  // Taken before decoding: a change while the file is read shows as a change afterwards.
  const FileStamp stamp = StampOfFile(m_fileName);
  wxImage image;
  m_loadFailure.clear();
  if (!loadImageFile(m_fileName, image, &m_loadFailure)) {
    if (m_loadFailure.empty())
      wxLogMessage("Failed to read the picture %s.", m_fileName);
    else
      wxLogMessage("%s", wxString::FromUTF8(m_loadFailure));
    return false;
  }
  readExifOfFile();
  const int orientation = photoOrientation(image, m_fileName, m_exif);
  // Stamped again once decoded: pixels of a file replaced under the decoder are neither picture.
  if (StampOfFile(m_fileName) != stamp) {
    wxLogMessage("The picture %s changed on disk while it was read.", m_fileName);
    return false;
  }
  const wxImage held = heldPicture(image, orientation);
  image.Destroy();
  m_width = held.GetWidth();
  m_height = held.GetHeight();
  m_loadedStamp = stamp;
  ImageCache::getInstance()->addImage(m_fileName, held, true);
  return true;
}

bool ImageBase::fileChangedSinceLoad() const {
  return m_loadedStamp.exists && StampOfFile(m_fileName) != m_loadedStamp;
}

std::shared_ptr<wxImage> ImageBase::updateCachedImage(const wxImage& image) {
  return ImageCache::getInstance()->updateImage(m_fileName, image);
}
