// The photos a command line names: files as given, folders as the photos in them, every path
// absolute and in the order the program numbers a project's photos.
#pragma once

#include <string>
#include <vector>

// Throws BadInput for a path that is missing, or a folder without photos.
std::vector<std::string> CollectPhotos(const std::vector<std::string>& inputs);
