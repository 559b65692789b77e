// The filter that opens the photo dialogs: every pattern of the list but the left-out filter's.
#include <gtest/gtest.h>

#include "ui/AllImagesFilter.h"

namespace {

TEST(AllImagesFilter, GathersThePatternsInFrontAndKeepsTheList) {
  struct Case {
    const char* wildcard;
    int leaveOut;
    const char* want;
  } cases[] = {
      {"JPEG(*.jpg)|*.jpeg;*.jpg|PNG(*.png)|*.png|Raw(*.NEF)|*.NEF", 2,
       "All(*.jpeg;*.jpg;*.png)|*.jpeg;*.jpg;*.png|"
       "JPEG(*.jpg)|*.jpeg;*.jpg|PNG(*.png)|*.png|Raw(*.NEF)|*.NEF"},
      // Nothing left out; a pattern that two filters share is named once.
      {"A|*.tif;*.tiff|B|*.tif", -1, "All(*.tif;*.tiff)|*.tif;*.tiff|A|*.tif;*.tiff|B|*.tif"},
      // A list with only the left-out filter, or none at all, stays as it is.
      {"Raw|*.NEF", 0, "Raw|*.NEF"},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wildcard);
    EXPECT_EQ(wxString(c.want), ui::WithAllImagesFilter(c.wildcard, "All", c.leaveOut));
  }
}

}  // namespace
