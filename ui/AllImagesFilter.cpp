/*
 * Gathers the patterns of a wildcard string, each once and in order of first appearance, and puts
 * them in front as a filter of their own.
 */
#include "ui/AllImagesFilter.h"

#include <wx/arrstr.h>

namespace ui {

wxString WithAllImagesFilter(const wxString& wildcard, const wxString& description,
                             int leaveOut) {
  // The '\0' escape keeps wxSplit from treating a backslash as special.
  const wxArrayString fields = wxSplit(wildcard, '|', '\0');
  wxArrayString patterns;
  // Fields alternate: description, patterns.
  for (size_t i = 1; i < fields.size(); i += 2) {
    // Field 3 belongs to filter 1.
    if (static_cast<int>(i / 2) == leaveOut) continue;
    for (const wxString& pattern : wxSplit(fields[i], ';', '\0'))
      if (!pattern.empty() && patterns.Index(pattern) == wxNOT_FOUND) patterns.Add(pattern);
  }
  if (patterns.empty()) return wildcard;
  const wxString all = wxJoin(patterns, ';', '\0');
  return description + "(" + all + ")|" + all + (wildcard.empty() ? "" : "|") + wildcard;
}

}  // namespace ui
