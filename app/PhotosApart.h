// The window's saves and publishes kept off the photos they are made from: what they write may
// not be one of the loaded photos by any name, nor a file the job reads.
#pragma once

#include "shell/OutputsApart.h"

#include <wx/string.h>

#include <string>
#include <vector>

// Empty when every place written is apart from the loaded photos and from alsoRead and from
// the others; otherwise why not, naming both.
std::string PhotosApartProblem(const std::vector<WrittenPlace>& written,
                               const std::vector<wxString>& alsoRead = {});
