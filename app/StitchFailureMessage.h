// The box a failed stitch shows: which step failed and why. Where matching found no points the
// matcher's own line opens it, as it always has.
#pragma once

#include <wx/string.h>

struct StitchFailureMessage {
  wxString text;
  wxString caption;
  bool error = true;  // an error icon; the matcher's line keeps its plain box
};

// step: a stitch_step code; reason: the job's own words.
StitchFailureMessage StitchFailureMessageFor(int step, const wxString& reason);
