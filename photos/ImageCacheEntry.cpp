#include "photos/ImageCacheEntry.h"

#include "photos/ImageFile.h"
#include "photos/PhotoFailureText.h"
#include "platform/mapped_file.h"
#include "zeriv_utils/diagnostics.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace {

constexpr std::uint64_t kFreeSpaceMargin = 102400;

std::filesystem::path toPath(const wxString& name) {
  return std::filesystem::path(std::string(name.fn_str()));
}

wxString fromPath(const std::filesystem::path& path) {
  return wxString(path.c_str(), *wxConvFileName);
}

// Bytes of the RGB buffer, or 0 when the size is empty or cannot be addressed.
std::uint64_t rawSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  std::uint64_t n = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3u;
  if (n > std::numeric_limits<std::size_t>::max()) return 0;
  return n;
}

bool isRegularFile(const wxString& name) {
  struct stat st {};
  return ::lstat(toPath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Modal boxes belong to the GUI thread; without a GUI application the text is a diagnostic line.
void showError(const wxString& text) {
  // A console application object (as in tests) has no event loop to show the box.
  wxAppConsole* app = wxAppConsole::GetInstance();
  if (app && app->IsGUI()) {
    app->CallAfter([text] {
      wxMessageBox(text, wxGetTranslation("Quillmere Velmora"), wxOK | wxICON_ERROR);
    });
  } else {
    ZERIV_ERROR(text.utf8_str().data());
  }
}

// A new name in the folder: never derived from the photo's path, so two photos cannot meet
// in one raw file, and never reused within the run.
wxString nextRawFileName(const wxString& folder) {
  static std::atomic<unsigned long> counter{0};
  unsigned long n = ++counter;
  return fromPath(toPath(folder) / ("img" + std::to_string(n) + ".rgb"));
}

// The reason a photo's copy could not be kept, with the photo and the folder named.
std::string copyFailure(const wxString& photo, const wxString& folder, const std::string& why) {
  return "the image cache cannot keep a copy of the photo " + photo.utf8_string() +
         (folder.empty() ? std::string() : " in " + folder.utf8_string()) + ": " + why;
}

// Owns the mapping for as long as any holder keeps the image.
struct MappedImageDeleter {
  std::shared_ptr<platform::MappedView> view;
  void operator()(wxImage* image) {
    delete image;  // static data: the image never frees the view
    view.reset();
  }
};

}  // namespace

const wxString& ImageCacheEntry::noImageData() {
  static const wxString name("NO_IMAGEDATA");
  return name;
}

ImageCacheEntry::ImageCacheEntry(const wxString& sourceName, const wxImage* image,
                                 const wxString& folder)
    : m_sourceName(sourceName), m_rawFileName(noImageData()) {
  if (!image || !image->IsOk()) return;
  m_rawFileName = storeImage(*image, folder);
}

ImageCacheEntry::~ImageCacheEntry() {
  releaseMapping();
  removeRawFile();
}

void ImageCacheEntry::removeRawFile() {
  if (m_rawFileName == noImageData()) return;
  std::error_code ec;
  std::filesystem::remove(toPath(m_rawFileName), ec);  // unlinks a link, never its target
  m_rawFileName = noImageData();
}

wxString ImageCacheEntry::storeImage(const wxImage& image, const wxString& folder) {
  if (!image.IsOk()) return noImageData();
  return writeRawFile(folder, image.GetWidth(), image.GetHeight(), image.GetData());
}

wxString ImageCacheEntry::writeRawFile(const wxString& folder, int width, int height,
                                       const unsigned char* pixels) {
  m_failure.clear();
  if (!pixels) return noImageData();
  const std::uint64_t n = rawSize(width, height);
  // Without the private folder there is nowhere safe to write.
  if (n == 0) {
    m_failure = copyFailure(m_sourceName, folder, "the picture is too large");
    return noImageData();
  }
  if (folder.empty()) {
    m_failure = copyFailure(m_sourceName, folder, "the cache has no private folder");
    return noImageData();
  }
  m_width = width;
  m_height = height;

  if (platform::freeDiskSpace(toPath(folder)) < n + kFreeSpaceMargin) {
    m_failure = copyFailure(m_sourceName, folder, std::strerror(ENOSPC));
    return noImageData();
  }

  const wxString rawName = nextRawFileName(folder);
  std::error_code ec;
  platform::MappedFile file = platform::MappedFile::createNew(toPath(rawName), ec);
  if (!file.isOpen()) {
    wxLogMessage("can not open %s!", rawName);
    m_failure = copyFailure(m_sourceName, folder, ec.message());
    return noImageData();
  }
  platform::MappedView view;
  if (file.grow(n, ec)) view = platform::MappedView::map(file, n, platform::MappedView::Access::Shared, ec);
  if (!view.isMapped()) {
    file.close();
    std::error_code ignored;
    std::filesystem::remove(toPath(rawName), ignored);
    wxLogMessage(" %s create file mapping fail!", rawName);
    m_failure = copyFailure(m_sourceName, folder, ec.message());
    return noImageData();
  }
  std::memcpy(view.data(), pixels, static_cast<std::size_t>(n));
  view.unmap();
  file.close();
  return rawName;
}

std::shared_ptr<wxImage> ImageCacheEntry::mapRawFile(const wxString& rawFileName) {
  const std::uint64_t n = rawSize(m_width, m_height);
  m_failure = copyFailure(m_sourceName, wxString(), "its copy " + rawFileName.utf8_string() +
                                                      " is missing or cut short");
  if (!isRegularFile(rawFileName)) {
    wxLogMessage("%s is not exist!", rawFileName);
    return nullptr;
  }
  std::error_code ec;
  platform::MappedFile file = platform::MappedFile::openExisting(toPath(rawFileName), ec);
  if (!file.isOpen()) {
    wxLogMessage("can not open %s!", rawFileName);
    m_failure = copyFailure(m_sourceName, wxString(), ec.message());
    return nullptr;
  }
  // A file shorter than the picture is as good as missing: mapping it would fault.
  const std::uint64_t size = file.size(ec);
  if (ec || n == 0 || size < n) {
    wxLogMessage("%s is not exist!", rawFileName);
    return nullptr;
  }
  auto view = std::make_shared<platform::MappedView>(
      platform::MappedView::map(file, n, platform::MappedView::Access::CopyOnWrite, ec));
  if (!view->isMapped()) {
    wxLogMessage(" %s create file mapping fail!", rawFileName);
    m_failure = copyFailure(m_sourceName, wxString(), ec.message());
    return nullptr;
  }
  file.close();  // the mapping keeps the pages

  auto* image = new wxImage();
  if (!image->Create(m_width, m_height, static_cast<unsigned char*>(view->data()), true) ||
      !image->IsOk()) {
    delete image;
    wxLogMessage("Image create fail.Can not set image data for it.");
    m_failure = copyFailure(m_sourceName, wxString(), "the toolkit refused its pixels");
    return nullptr;
  }
  m_failure.clear();
  return std::shared_ptr<wxImage>(image, MappedImageDeleter{view});
}

void ImageCacheEntry::releaseMapping() { m_image.reset(); }

std::shared_ptr<wxImage> ImageCacheEntry::getImage(const wxString& folder, std::string* why) {
  if (!wxFileExists(m_sourceName)) {
    const wxString text = wxString::Format("%s does not exist! Please check!", m_sourceName);
    if (why) {
      *why = PhotoMissingText(m_sourceName);
    } else if (!m_toldMissing) {
      // Every look at the photo would ask again: once is enough, until it is back.
      m_toldMissing = true;
      showError(text);
    } else {
      wxLogMessage("%s", text);
    }
    return nullptr;
  }
  m_toldMissing = false;
  if (m_rawFileName != noImageData()) {
    if (std::shared_ptr<wxImage> held = m_image.lock(); held && held->IsOk()) return held;
    if (std::shared_ptr<wxImage> mapped = mapRawFile(m_rawFileName)) {
      m_image = mapped;
      return mapped;
    }
    releaseMapping();
    removeRawFile();
  }

  wxImage decoded;
  std::string refused;
  if (!loadImageFile(m_sourceName, decoded, &refused)) {
    m_rawFileName = noImageData();
    if (why)
      *why = refused.empty() ? PhotoUnreadableText(m_sourceName) : refused;
    else
      showError(wxGetTranslation("#0001002 Failed to open file. Can not find the file."));
    return nullptr;
  }
  m_rawFileName = storeImage(decoded, folder);
  decoded.Destroy();
  if (m_rawFileName == noImageData()) {
    wxLogMessage("Load from %s fail.", m_sourceName);
    if (why) *why = m_failure;
    return nullptr;
  }
  std::shared_ptr<wxImage> mapped = mapRawFile(m_rawFileName);
  m_image = mapped;
  if (!mapped && why) *why = m_failure;
  return mapped;
}

bool ImageCacheEntry::replaceImage(const wxImage& image, const wxString& folder) {
  // The new pixels go to a new file: images lent before keep their own mapping of the old
  // one, and when the new file cannot be written the entry keeps the old picture.
  const wxString oldRawName = m_rawFileName;
  const int oldWidth = m_width;
  const int oldHeight = m_height;
  const wxString newRawName = storeImage(image, folder);
  if (newRawName == noImageData()) {
    m_width = oldWidth;
    m_height = oldHeight;
    wxLogMessage("Load from %s fail.", m_sourceName);
    return false;
  }
  releaseMapping();
  if (oldRawName != noImageData()) {
    std::error_code ec;
    std::filesystem::remove(toPath(oldRawName), ec);
  }
  m_rawFileName = newRawName;
  return true;
}
