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
  wxString what;
  switch (step) {
    case stitch_step::kDetection:
      what = _("Finding the feature points of the photos failed");
      break;
    case stitch_step::kOptimisation:
      what = _("Placing the photos failed");
      break;
    case stitch_step::kReprojection:
      what = _("Reprojecting the photos failed");
      break;
    case stitch_step::kBlending:
      what = _("Blending the panorama failed");
      break;
    default:
      what = _("The stitch failed");
      break;
  }
  message.text = _("The panorama cannot be made: ") + what;
  if (!reason.empty()) message.text += ": " + reason;
  if (!message.text.EndsWith(".")) message.text += ".";
  message.caption = _("Velmora Software");
  return message;
}
