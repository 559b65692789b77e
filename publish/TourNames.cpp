/*
 * Works out a tour's file names by string handling alone, without looking at the disk. The base
 * name and the face extension both come from the part after the last separator, so a dot in a
 * folder name is not taken for the start of an extension.
 */
#include "publish/TourNames.h"

#include <algorithm>
#include <cctype>

namespace {

std::string afterLastSeparator(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

std::string tourBaseName(const std::string& tourName) {
  const std::string file = afterLastSeparator(tourName);
  const std::size_t dot = file.rfind('.');
  // A leading dot belongs to the name, as with hidden files.
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string tourFaceExtension(const std::string& panoPath) {
  const std::string file = afterLastSeparator(panoPath);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return "jpg";
  const std::string ext = file.substr(dot + 1);
  std::string lower = ext;
  // Lowered only for the comparison: "a.PNG" matches "png" yet returns "PNG". The unsigned char
  // parameter keeps std::tolower defined for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* known : {"jpg", "jpeg", "png", "bmp"})
    if (lower == known) return ext;
  return "jpg";
}

std::size_t longestTourFileName(const std::string& tourName) {
  // A replacement writes "." + stem + ".XXXXXX" + extension first.
  constexpr std::size_t kTemporaryExtra = 8;
  // "Lobby" gives 20, from "Lobby_5.jpeg" (12 + 8); "Lobby.old" gives 22, from "Lobby.old.html"
  // (14 + 8).
  const std::string base = tourBaseName(tourName);
  std::size_t longest = tourName.size();  // the tour folder; no temporary
  for (const std::string& file : {tourName + ".html", tourName + ".xml", tourName + ".jpg",
                                  base + ".html", base + "_5.jpeg"})
    longest = std::max(longest, file.size() + kTemporaryExtra);
  return longest;
}
