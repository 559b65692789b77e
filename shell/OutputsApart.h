// What a job writes, kept off what it reads: no file written may be one of the photos (by any
// name: a link, a hard link, another path to it) or hold one in a folder the job replaces
// whole, and no two outputs may be one file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct WrittenPlace {
  std::string what;  // for the user: "the output pano.jpg"
  std::filesystem::path path;
  bool folder = false;  // replaced with everything below it
};

// Empty when every place is apart from every photo and from the others; otherwise why not,
// naming both.
std::string OutputsApartProblem(const std::vector<WrittenPlace>& written,
                                const std::vector<std::filesystem::path>& photos);
