/*
 * Splits a wildcard string into its fields, adds the other-case spellings to the pattern fields
 * and joins everything again in the same order.
 */
#include "ui/BothCaseWildcard.h"

#include <wx/arrstr.h>
#include <wx/tokenzr.h>

namespace ui {

namespace {

wxString BothCasePatterns(const wxString& patterns) {
  wxArrayString out;
  for (const wxString& pattern : wxSplit(patterns, ';', '\0')) {
    // The given spelling comes first. "*.Jpg" yields three patterns, "*.jpg" two, since repeats
    // are dropped.
    for (const wxString& variant : {pattern, pattern.Lower(), pattern.Upper()})
      if (!variant.empty() && out.Index(variant) == wxNOT_FOUND) out.Add(variant);
  }
  return wxJoin(out, ';', '\0');
}

}  // namespace

wxString BothCaseWildcard(const wxString& wildcard) {
  wxArrayString fields = wxSplit(wildcard, '|', '\0');
  // Fields alternate: description, patterns.
  for (size_t i = 1; i < fields.size(); i += 2) fields[i] = BothCasePatterns(fields[i]);
  return wxJoin(fields, '|', '\0');
}

}  // namespace ui
