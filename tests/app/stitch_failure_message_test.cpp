// The box of a failed stitch names the step that failed and the job's reason; only where
// matching found no points does it open with the matcher's own line.
#include <gtest/gtest.h>

#include "app/StitchFailureMessage.h"
#include "stitch/jobs/StitchResult.h"

namespace {

// Outside matching, the text is a fixed opening, the step's own phrase and the reason after a
// colon. An empty reason drops the colon, giving "Reprojecting the photos failed.", and a reason
// that already ends in a full stop gets no second one. An unknown step falls back to "The stitch
// failed".
TEST(StitchFailureMessageTest, SaysWhichStepFailedAndWhy) {
  const struct {
    const char* name;
    int step;
    const char* reason;
    const char* text;
    // True for the matching case, whose box is expected without the error flag and under the
    // caption "Message".
    bool plainBox;
  } cases[] = {
      {"no match points", stitch_step::kMatching, "no control points were found between the photos",
       "match point is none,please check.\nno control points were found between the photos", true},
      {"placing", stitch_step::kOptimisation, "the control points contradict each other",
       "The panorama cannot be made: Placing the photos failed: the control points contradict each other.", false},
      {"detection", stitch_step::kDetection, "the photo a.jpg cannot be read",
       "The panorama cannot be made: Finding the feature points of the photos failed: the photo a.jpg cannot be "
       "read.",
       false},
      {"reprojection", stitch_step::kReprojection, "", "The panorama cannot be made: Reprojecting the photos failed.",
       false},
      {"blending, the reason ends its sentence", stitch_step::kBlending, "the disk is full.",
       "The panorama cannot be made: Blending the panorama failed: the disk is full.", false},
      {"no step known", stitch_step::kNone, "the stitch stopped on an unexpected error",
       "The panorama cannot be made: The stitch failed: the stitch stopped on an unexpected error.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StitchFailureMessage message = StitchFailureMessageFor(c.step, wxString::FromUTF8(c.reason));
    // Compared as UTF-8 text, the whole string at once, so a changed space or full stop fails too.
    EXPECT_EQ(c.text, message.text.utf8_string());
    EXPECT_EQ(!c.plainBox, message.error);
    EXPECT_EQ(c.plainBox ? "Message" : "Velmora Software", message.caption.utf8_string());
  }
}

}  // namespace
