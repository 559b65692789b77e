// The question asked before something the user already has is written over: a saved panorama,
// a published tour. No, the answer that loses nothing, is the default.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace ui {

// True when the user answers Yes to replacing what is there under name.
bool AskToReplace(wxWindow* parent, const wxString& name);

}  // namespace ui
