// The tour of a saved panorama, published as the window's Publish command does with the
// publish dialog's defaults, into a folder the command line names.
#pragma once

#include <wx/string.h>

#include <filesystem>
#include <string>
#include <vector>

// panoType: 1 sphere, 2 cube strip. The tour lands at tourDir (its name is the tour's name).
// False with the reason when a part could not be written; written lists the tour's files.
bool PublishTour(const wxString& panorama, int panoType, const std::filesystem::path& tourDir,
                 std::vector<std::string>& written, std::string& why);
