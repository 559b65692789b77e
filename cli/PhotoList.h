// The photos a command line names: files as given, folders as the photos in them, "@FILE" as
// the photos FILE lists (one a line), "-" as those standard input lists; every path absolute
// and in the order the program numbers a project's photos.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

struct PhotoScan {
  // What the run writes: a folder's photos leave these out (a folder below them too).
  std::vector<std::filesystem::path> outputs;
  std::size_t maxPhotos = 2000;
  std::istream* standardInput = nullptr;  // for "-"
};

// Throws BadInput for a path that is missing or no file, a folder without photos, a list
// that cannot be read, or more photos than the bound.
std::vector<std::string> CollectPhotos(const std::vector<std::string>& inputs, const PhotoScan& scan);
