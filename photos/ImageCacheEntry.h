// One photo in the image cache: its decoded pixels kept as a raw RGB file in the cache's
// private folder and handed out as a wxImage whose buffer is that file mapped into memory.
// The mapping lasts while a holder keeps the image: a photo nobody looks at costs no memory,
// and the next look maps the file again.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <memory>
#include <string>

class ImageCacheEntry {
 public:
  // Removes the raw file. Images lent out before stay valid: each owns its own mapping.
  ~ImageCacheEntry();

  ImageCacheEntry(const ImageCacheEntry&) = delete;
  ImageCacheEntry& operator=(const ImageCacheEntry&) = delete;

  const wxString& getSourceName() const { return m_sourceName; }
  // The raw copy's path, or "NO_IMAGEDATA".
  const wxString& getRawFileName() const { return m_rawFileName; }
  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }

  static const wxString& noImageData();

 private:
  // Entries are made, used and destroyed only by the cache, under its lock.
  friend class ImageCache;

  // With a valid image the raw copy is written into `folder` and mapped; otherwise the entry
  // has no data and decodes its photo on the next getImage.
  ImageCacheEntry(const wxString& sourceName, const wxImage* image, const wxString& folder);

  wxString storeImage(const wxImage& image, const wxString& folder);
  wxString writeRawFile(const wxString& folder, int width, int height,
                        const unsigned char* pixels);
  std::shared_ptr<wxImage> mapRawFile(const wxString& rawFileName);
  void releaseMapping();
  void removeRawFile();
  // With why, a failure is told there and not to the user; without it, a missing photo is
  // told to the user once, until it is there again.
  std::shared_ptr<wxImage> getImage(const wxString& folder, std::string* why);
  bool replaceImage(const wxImage& image, const wxString& folder);
  // Why the last store or mapping failed, naming the photo; empty after a success.
  const std::string& lastFailure() const { return m_failure; }

  wxString m_sourceName;
  wxString m_rawFileName;
  std::weak_ptr<wxImage> m_image;  // the image over the current mapping, while held
  int m_width = 0;
  int m_height = 0;
  std::string m_failure;
  bool m_toldMissing = false;
};
