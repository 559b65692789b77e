// The places a publish replaces in a tour folder: the index page and the folder of each kind.
// Anything else in the folder stays as it is.
#pragma once

#include <filesystem>
#include <vector>

std::vector<std::filesystem::path> TourReplacedParts(const std::filesystem::path& tourDir);
