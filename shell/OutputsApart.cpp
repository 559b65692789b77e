/*
 * Tests the outputs against the photos first, then against each other, and reports the first clash
 * found.
 */
#include "shell/OutputsApart.h"

#include "shell/FileIdentity.h"

namespace fs = std::filesystem;

namespace {

bool lands(const WrittenPlace& place, const fs::path& file) {
  return SameFile(place.path, file) || (place.folder && IsWithin(file, place.path));
}

}  // namespace

std::string OutputsApartProblem(const std::vector<WrittenPlace>& written,
                                const std::vector<fs::path>& photos) {
  for (const fs::path& photo : photos)
    for (const WrittenPlace& place : written)
      if (lands(place, photo))
        return place.what + " is the photo " + photo.string() + ": no output may replace a photo";
  // Starting j past i keeps a place from meeting itself; each pair is asked both ways, since
  // either may be the folder that holds the other.
  for (std::size_t i = 0; i < written.size(); ++i)
    for (std::size_t j = i + 1; j < written.size(); ++j)
      if (lands(written[j], written[i].path) || lands(written[i], written[j].path))
        return written[i].what + " and " + written[j].what + " are one file";
  return {};
}
