/*
 * Turns a failed step and the job's reason into the text, caption and icon choice of a message
 * box. Matching failures take their own branch and are not marked as errors; the other steps share
 * one sentence pattern.
 */
#include "app/StitchFailureMessage.h"

#include "stitch/jobs/StitchResult.h"

#include <wx/intl.h>

StitchFailureMessage StitchFailureMessageFor(int step, const wxString& reason) {
  StitchFailureMessage message;
  if (step == stitch_step::kMatching) {
    // The toolkit shows a box captioned "Message" without any title.
    message.text = _("match point is none,please check.");
    if (!reason.empty()) message.text += "\n" + reason;
    message.caption = _("Message");
    message.error = false;
    return message;
  }
  static const struct {
    int step;
    const char* what;
  } steps[] = {
      {stitch_step::kDetection, "Finding the feature points of the photos failed"},
      {stitch_step::kOptimisation, "Placing the photos failed"},
      {stitch_step::kReprojection, "Reprojecting the photos failed"},
      {stitch_step::kBlending, "Blending the panorama failed"},
  };
  wxString what = _("The stitch failed");
  // The table holds plain English and is translated here, at each call. A step not listed keeps
  // the general "The stitch failed".
  for (const auto& s : steps)
    if (s.step == step) what = wxGetTranslation(s.what);
  message.text = _("The panorama cannot be made: ") + what;
  if (!reason.empty()) message.text += ": " + reason;
  // Blending with the reason "disk full" reads "The panorama cannot be made: Blending the panorama
  // failed: disk full."; a reason that already ends in a full stop gets no second one.
  if (!message.text.EndsWith(".")) message.text += ".";
  message.caption = _("Velmora Software");
  return message;
}
