/*
 * Serves pictures by file name from one shared instance: a request finds the entry, or decodes the
 * file and inserts one. The member mutex guards the entries and the folder fields, while the
 * global mutex guards the instance pointer and the chosen base folder. Methods ending in Locked
 * expect the member mutex to be held already. The raw folder is looked up again at each picture
 * request, so a base set by setTempDir takes effect from the next one.
 */
#include "photos/ImageCache.h"

#include "photos/ImageFile.h"
#include "photos/PhotoFailureText.h"
#include "platform/run_temp_dir.h"

#include <wx/filefn.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::filesystem::path toPath(const wxString& name) {
  return std::filesystem::path(std::string(name.fn_str()));
}

wxString fromPath(const std::filesystem::path& path) {
  return wxString(path.c_str(), *wxConvFileName);
}

// Names new folders and also selects those to sweep, so after a change here folders with the
// former prefix would no longer be found.
const char kFolderPrefix[] = "imagecache-";

bool isRealDirectory(const std::filesystem::path& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a folder does not count.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Class-wide state: the instance and the folder chosen by setTempDir.
struct CacheGlobals {
  std::mutex mutex;
  ImageCache* instance = nullptr;
  wxString tempBase;
};

CacheGlobals& globals() {
  static CacheGlobals g;
  return g;
}

}  // namespace

ImageCache* ImageCache::getInstance() {
  std::lock_guard<std::mutex> lock(globals().mutex);
  // Created under the lock, so two threads asking first cannot make two instances.
  if (!globals().instance) globals().instance = new ImageCache();
  return globals().instance;
}

ImageCache* ImageCache::existingInstance() {
  std::lock_guard<std::mutex> lock(globals().mutex);
  return globals().instance;
}

void ImageCache::destroyInstance() {
  ImageCache* instance;
  {
    std::lock_guard<std::mutex> lock(globals().mutex);
    instance = globals().instance;
    globals().instance = nullptr;
  }
  // Deleted after the global lock is released: the destructor takes the member mutex, and
  // rawFolderLocked takes the global one while the member mutex is held, so nesting them the other
  // way round could deadlock.
  delete instance;
}

bool ImageCache::setTempDir(const wxString& folder) {
  if (folder.empty()) return false;
  std::filesystem::path path = toPath(folder);
  if (!std::filesystem::exists(path)) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // EEXIST is accepted because another process may create the folder after the test above; the
    // directory check below then decides whether what stands there is usable.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (!std::filesystem::is_directory(path)) return false;
  std::lock_guard<std::mutex> lock(globals().mutex);
  globals().tempBase = folder;
  return true;
}

int ImageCache::removeFoldersOfEndedRuns(const wxString& folder) {
  return folder.empty() ? 0 : platform::sweepUnlockedFolders(toPath(folder), kFolderPrefix);
}

ImageCache::~ImageCache() {
  // The entries go first, while their folders still exist.
  clear();
  for (platform::LockedFolder& folder : m_madeFolders) folder.Remove();
}

// Returns the folder for raw data, making one when needed, or an empty string when none can be
// made. Without a chosen base it uses the run's temporary folder.
wxString ImageCache::rawFolderLocked() {
  wxString base;
  {
    std::lock_guard<std::mutex> lock(globals().mutex);
    base = globals().tempBase;
  }
  if (base.empty()) {
    try {
      base = fromPath(platform::runTempDir());
    } catch (const std::exception&) {
      return wxString();
    }
  }
  // The folder is reused only while the base is unchanged and it is still a real directory; if it
  // was deleted or replaced by a link, a new one is made. Earlier folders stay in the list for the
  // destructor to remove.
  if (!m_rawFolder.empty() && base == m_rawFolderBase && isRealDirectory(toPath(m_rawFolder)))
    return m_rawFolder;

  // A fresh private folder: nothing another user or an earlier run left can be in it.
  try {
    m_madeFolders.push_back(platform::LockedFolder::Make(toPath(base), kFolderPrefix));
  } catch (const std::exception&) {
    return wxString();
  }
  m_rawFolder = fromPath(m_madeFolders.back().path());
  m_rawFolderBase = base;
  return m_rawFolder;
}

wxString ImageCache::getRawFolder() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rawFolder;
}

ImageCacheEntry* ImageCache::findLocked(const wxString& fileName) const {
  auto it = m_entries.find(fileName);
  return it == m_entries.end() ? nullptr : it->second.get();
}

// Callers must have found the name absent: emplace would keep an existing entry, and the pointer
// returned would not be the stored one. A null or invalid image gets an empty folder name and
// makes no folder.
ImageCacheEntry* ImageCache::insertLocked(const wxString& fileName, const wxImage* image) {
  const wxString folder = image && image->IsOk() ? rawFolderLocked() : wxString();
  std::unique_ptr<ImageCacheEntry> entry(new ImageCacheEntry(fileName, image, folder));
  ImageCacheEntry* raw = entry.get();
  m_entries.emplace(fileName, std::move(entry));
  return raw;
}

ImageCacheEntry* ImageCache::addImageFileLocked(const wxString& fileName, bool create,
                                                std::string* why) {
  // A cached entry is returned without looking at the file, so a later change on disk is not
  // noticed here.
  if (ImageCacheEntry* entry = findLocked(fileName)) return entry;
  if (!create) return nullptr;
  wxImage decoded;
  std::string refused;
  if (!loadImageFile(fileName, decoded, &refused)) {
    // The loader's own reason comes first; without one, the file's existence decides between the
    // unreadable and the missing text.
    if (why)
      *why = !refused.empty()            ? refused
             : wxFileExists(fileName) ? PhotoUnreadableText(fileName)
                                      : PhotoMissingText(fileName);
    return nullptr;
  }
  return insertLocked(fileName, &decoded);
}

ImageCacheEntry* ImageCache::addImageFile(const wxString& fileName, bool create) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return addImageFileLocked(fileName, create);
}

ImageCacheEntry* ImageCache::addImage(const wxString& fileName, const wxImage& image,
                                      bool create) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An existing entry wins and the given pixels are ignored; updateImage and replaceImage are the
  // ways to change them.
  if (ImageCacheEntry* entry = findLocked(fileName)) return entry;
  if (!create) return nullptr;
  return insertLocked(fileName, &image);
}

std::shared_ptr<wxImage> ImageCache::getImage(const wxString& fileName, std::string* why) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ImageCacheEntry* entry = addImageFileLocked(fileName, true, why);
  if (!entry) return nullptr;
  return entry->getImage(rawFolderLocked(), why);
}

std::shared_ptr<wxImage> ImageCache::replaceLocked(ImageCacheEntry& entry, const wxImage& image,
                                                  std::string* why) {
  // On success the picture is fetched back through the entry, so the caller gets what the cache
  // now holds, or null with a reason if that fetch fails.
  if (!entry.replaceImage(image, rawFolderLocked())) {
    if (why) *why = entry.lastFailure();
    return nullptr;
  }
  return entry.getImage(rawFolderLocked(), why);
}

std::shared_ptr<wxImage> ImageCache::updateImage(const wxString& fileName, const wxImage& image) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ImageCacheEntry* entry = findLocked(fileName);
  // Never creates an entry, unlike replaceImage, which inserts an empty one for an unknown name
  // and then fills it.
  return entry ? replaceLocked(*entry, image, nullptr) : nullptr;
}

std::shared_ptr<wxImage> ImageCache::replaceImage(const wxString& fileName, const wxImage& image,
                                                  std::string& why) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ImageCacheEntry* entry = findLocked(fileName);
  if (!entry) entry = insertLocked(fileName, nullptr);
  return replaceLocked(*entry, image, &why);
}

void ImageCache::removeImage(const wxString& fileName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Destroys the entry, so a pointer from addImage or addImageFile must not be used after its name
  // is removed or the cache is cleared. An unknown name changes nothing.
  m_entries.erase(fileName);
}

void ImageCache::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.clear();
}
