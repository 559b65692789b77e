#include "cli/PhotoList.h"

#include "cli/ExitStatus.h"

#include <wx/string.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The formats the photo dialog lists, RAW files aside: those need converting first.
bool IsPhotoExtension(std::string ext) {
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* known : {".jpg", ".jpeg", ".png", ".tga", ".tif", ".tiff", ".bmp"})
    if (ext == known) return true;
  return false;
}

}  // namespace

std::vector<std::string> CollectPhotos(const std::vector<std::string>& inputs) {
  std::vector<std::string> photos;
  for (const std::string& input : inputs) {
    std::error_code ec;
    const fs::path path = fs::absolute(input, ec).lexically_normal();
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) throw BadInput("no such photo: " + input);
    if (!fs::is_directory(status)) {
      photos.push_back(path.string());
      continue;
    }
    std::size_t found = 0;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.' || !IsPhotoExtension(it->path().extension().string()))
        continue;
      if (!it->is_regular_file(ec)) continue;
      photos.push_back(it->path().string());
      ++found;
    }
    if (ec) throw BadInput("the folder " + input + " cannot be read: " + ec.message());
    if (found == 0) throw BadInput("the folder " + input + " holds no photos");
  }
  // The project numbers its photos in the order of their paths, as the window sorts them.
  std::sort(photos.begin(), photos.end(), [](const std::string& a, const std::string& b) {
    return wxString::FromUTF8(a).compare(wxString::FromUTF8(b)) < 0;
  });
  photos.erase(std::unique(photos.begin(), photos.end()), photos.end());
  return photos;
}
