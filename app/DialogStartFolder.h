// The folder an open dialog starts in.
#pragma once

#include <wx/string.h>

// The configured folder when it exists; else the user's pictures folder (or home). A folder
// that is gone never leaves the dialog to start wherever the toolkit falls back to, such as
// the program's own folders.
wxString DialogStartFolder(const wxString& configured);
