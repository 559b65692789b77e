// The photo dialogs' filter list opens on one filter that shows every readable format: a folder
// of PNG or TIFF photos must not look empty because the list starts on JPEG.
#pragma once

#include <wx/string.h>

namespace ui {

// "Desc|*.a|Raw|*.r" with leaveOut 1 becomes "All(*.a)|*.a|Desc|*.a|Raw|*.r": one filter in
// front with the patterns of every filter but the left-out one (-1: none), its description
// followed by those patterns in parentheses; the filters after it keep their order, so their
// indices in the list grow by one.
wxString WithAllImagesFilter(const wxString& wildcard, const wxString& description,
                             int leaveOut = -1);

}  // namespace ui
