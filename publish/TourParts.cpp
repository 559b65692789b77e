/*
 * Joins paths only, so a listed entry need not exist.
 */
#include "publish/TourParts.h"

std::vector<std::filesystem::path> TourReplacedParts(const std::filesystem::path& tourDir) {
  return {tourDir / "index.html", tourDir / "Flash", tourDir / "Html5"};
}
