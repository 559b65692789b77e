// The process-wide cache of decoded photos. Each photo is decoded once; its pixels then live
// in a raw file in a private folder and reach memory only through a mapping.
// One mutex serialises every operation: the loading worker, the GUI thread and the stitch
// thread all use the cache.
#pragma once

#include "photos/ImageCacheEntry.h"
#include "platform/locked_folder.h"

#include <wx/image.h>
#include <wx/string.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ImageCache {
 public:
  // The instance, created empty on first use.
  static ImageCache* getInstance();
  // The instance when there is one; never creates it.
  static ImageCache* existingInstance();
  // Deletes the instance, which removes every raw file, and forgets it.
  static void destroyInstance();

  // The folder under which the cache makes its private folder (mode 0700, a fresh name per
  // run) for the raw files; created (0700) when missing. False, keeping the previous folder,
  // when it cannot be made. Without it the run's private temporary folder is used.
  static bool setTempDir(const wxString& folder);
  // Removes the private folders under the folder that runs no longer alive left there (a run
  // killed outright); the folder of a run still going holds a lock and is never touched.
  // Returns how many were removed.
  static int removeFoldersOfEndedRuns(const wxString& folder);

  virtual ~ImageCache();

  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The entry for the name. Without one: null when create is false; otherwise the file is
  // decoded and entered, or null when it cannot be decoded.
  ImageCacheEntry* addImageFile(const wxString& fileName, bool create);
  // As addImageFile, but entering the caller's image; an invalid image gives an entry
  // without data, which decodes its file when next asked for.
  ImageCacheEntry* addImage(const wxString& fileName, const wxImage& image, bool create);

  // The photo's pixels, entering the file first when needed; null after a message to the
  // user when it is gone or cannot be decoded. The image stays valid for as long as it is
  // held, even after updateImage, removeImage or clear. Copy it with wxImage::Copy() to keep
  // the pixels beyond the shared pointer: a plain wxImage copy shares the mapped buffer.
  // With why, nothing is shown to the user: the reason, naming the photo (and for a copy
  // that cannot be kept, the folder and the system's word), is written there instead.
  std::shared_ptr<wxImage> getImage(const wxString& fileName, std::string* why = nullptr);
  // Stores new pixels for a cached photo; null when the name is not cached or the pixels
  // cannot be stored (the entry then decodes the photo again when next asked).
  std::shared_ptr<wxImage> updateImage(const wxString& fileName, const wxImage& image);

  // The photo's new pixels, read again from its file: they replace any copy held before and
  // the entry is made when missing. Null, with the reason in why, when they cannot be kept.
  std::shared_ptr<wxImage> replaceImage(const wxString& fileName, const wxImage& image,
                                        std::string& why);

  void removeImage(const wxString& fileName);
  void clear();

  // The folder holding the raw files, empty until the first photo is stored.
  wxString getRawFolder() const;

 private:
  ImageCache() = default;

  ImageCacheEntry* findLocked(const wxString& fileName) const;
  ImageCacheEntry* insertLocked(const wxString& fileName, const wxImage* image);
  ImageCacheEntry* addImageFileLocked(const wxString& fileName, bool create,
                                      std::string* why = nullptr);
  // The private folder for new raw files, made when missing; empty when it cannot be made.
  wxString rawFolderLocked();
  // The entry's new pixels, as its copy gives them back; null with the reason in why.
  std::shared_ptr<wxImage> replaceLocked(ImageCacheEntry& entry, const wxImage& image, std::string* why);

  mutable std::mutex m_mutex;
  std::map<wxString, std::unique_ptr<ImageCacheEntry>> m_entries;
  wxString m_rawFolder;
  wxString m_rawFolderBase;  // the base m_rawFolder was made under
  // Locked while the cache lives, so that a later start can tell them from a dead run's.
  std::vector<platform::LockedFolder> m_madeFolders;
};
