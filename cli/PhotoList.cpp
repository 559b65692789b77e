#include "cli/PhotoList.h"

#include "cli/ExitStatus.h"
#include "shell/FileIdentity.h"
#include "shell/FileNameText.h"

#include <algorithm>
#include <cctype>
#include <fstream>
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

// One name a line, as bytes; a list written on Windows ends its lines with a carriage return.
std::vector<std::string> ListedNames(std::istream& in, const std::string& list) {
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
  }
  if (in.bad()) throw BadInput("the list of photos " + list + " cannot be read");
  if (names.empty()) throw BadInput("the list of photos " + list + " names no photo");
  return names;
}

// The inputs with every list replaced by the names it holds; a list does not name lists.
std::vector<std::string> Expanded(const std::vector<std::string>& inputs, const PhotoScan& scan) {
  std::vector<std::string> names;
  bool readStandardInput = false;
  for (const std::string& input : inputs) {
    std::vector<std::string> listed;
    if (input == "-") {
      if (readStandardInput) throw BadInput("standard input (\"-\") lists the photos once only");
      readStandardInput = true;
      if (!scan.standardInput) throw BadInput("no standard input to read the photos from");
      listed = ListedNames(*scan.standardInput, "on standard input");
    } else if (input.size() > 1 && input[0] == '@') {
      const std::string file = input.substr(1);
      std::ifstream in(file, std::ios::binary);
      if (!in) throw BadInput("the list of photos " + file + " cannot be opened");
      listed = ListedNames(in, file);
    } else {
      names.push_back(input);
    }
    names.insert(names.end(), listed.begin(), listed.end());
    if (names.size() > scan.maxPhotos) break;  // a list of a million lines stops here
  }
  return names;
}

bool IsOutput(const fs::path& file, const PhotoScan& scan) {
  for (const fs::path& output : scan.outputs)
    if (SameFile(file, output) || IsWithin(file, output)) return true;
  return false;
}

void CheckCount(std::size_t count, const PhotoScan& scan) {
  if (count > scan.maxPhotos)
    throw BadInput("more than " + std::to_string(scan.maxPhotos) +
                   " photos: a set this large is most likely a mistake (--max-photos raises the bound)");
}

}  // namespace

std::vector<std::string> CollectPhotos(const std::vector<std::string>& inputs, const PhotoScan& scan) {
  const std::vector<std::string> names = Expanded(inputs, scan);
  CheckCount(names.size(), scan);
  std::vector<std::string> photos;
  for (const std::string& input : names) {
    std::error_code ec;
    const fs::path path = fs::absolute(input, ec).lexically_normal();
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) throw BadInput("no such photo: " + input);
    if (!fs::is_directory(status)) {
      // A pipe or a device would hold the loader up, or feed it without end.
      if (!fs::is_regular_file(status)) throw BadInput("the photo " + input + " is no file");
      photos.push_back(path.string());
      continue;
    }
    std::size_t found = 0;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.' || !IsPhotoExtension(it->path().extension().string()))
        continue;
      if (!it->is_regular_file(ec)) continue;
      // An earlier run's panorama is no photo of the set.
      if (IsOutput(it->path(), scan)) continue;
      photos.push_back(it->path().string());
      ++found;
      CheckCount(photos.size(), scan);
    }
    if (ec) throw BadInput("the folder " + input + " cannot be read: " + ec.message());
    if (found == 0) throw BadInput("the folder " + input + " holds no photos");
  }
  // The project numbers its photos in the order of their paths, as the window sorts them.
  std::sort(photos.begin(), photos.end(), [](const std::string& a, const std::string& b) {
    return FileNameToText(a).compare(FileNameToText(b)) < 0;
  });
  photos.erase(std::unique(photos.begin(), photos.end()), photos.end());
  CheckCount(photos.size(), scan);
  return photos;
}
