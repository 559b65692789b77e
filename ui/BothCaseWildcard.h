// File-dialog filters that match an extension in either case: GTK compares patterns
// case-sensitively, and cameras write ".JPG" and ".NEF".
#pragma once

#include <wx/string.h>

namespace ui {

// "Desc|*.jpg;*.NEF" becomes "Desc|*.jpg;*.JPG;*.NEF;*.nef": descriptions and the order of the
// filters stay, so filter indices keep their meaning.
wxString BothCaseWildcard(const wxString& wildcard);

}  // namespace ui
