// lens and stack parts, moving an image into a part, sharing a variable across one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "diagnostic_capture.h"
#include "panorama_fixtures.h"

using namespace ZerivBase;
using namespace testing_panodata;

namespace {

// Lists the part number of each image in order, so a whole grouping can be compared in one
// expectation.
std::vector<unsigned int> parts(const ConstImageVariableGroup& group, unsigned int images) {
  std::vector<unsigned int> result;
  for (unsigned int i = 0; i < images; ++i) result.push_back(group.partOfImage(i));
  return result;
}

TEST(ImageVariableGroup, PartsFollowTheFirstImagesOfParts) {
  struct Case {
    const char* what;
    std::function<void(Panorama&)> links;
    std::vector<unsigned int> lensParts;
  };
  // Part numbers are given out in image order: an image joins a part when it shares a group
  // variable with that part's first image, otherwise it opens the next one. In the fourth case
  // image 2 is linked to image 1, which belongs to part 0 but does not head it, so image 2 opens
  // part 1 and image 3 gets part 2.
  const Case cases[] = {
      {"none linked", [](Panorama&) {}, {0, 1, 2, 3}},
      {"0 and 2 share HFOV", [](Panorama& p) { p.linkHFOV(0, 2); }, {0, 1, 0, 2}},
      {"2 shares with both first images: the higher part wins",
       [](Panorama& p) { p.linkHFOV(0, 2); p.linkRadialDistortion(1, 2); }, {0, 1, 1, 2}},
      {"only the first image of a part counts",
       [](Panorama& p) { p.linkHFOV(0, 1); p.linkRadialDistortion(1, 2); }, {0, 0, 1, 2}},
      {"stack variables do not make lenses", [](Panorama& p) { p.linkYaw(0, 1); }, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Panorama pano;
    fill(pano, 4);
    c.links(pano);
    ConstLensStackGroups groups(pano);
    EXPECT_EQ(parts(groups.getLenses(), 4), c.lensParts) << c.what;
    // Part numbers have no gaps, so the count is the highest number plus one: {0, 1, 0, 2} means 3
    // parts.
    const unsigned int count = *std::max_element(c.lensParts.begin(), c.lensParts.end()) + 1;
    EXPECT_EQ(groups.getLenses().getPartCount(), count) << c.what;
  }
  Panorama pano;
  fill(pano, 3);
  pano.linkHFOV(0, 1);
  EXPECT_EQ(parts(ConstLensStackGroups(pano).getStacks(), 3), (std::vector<unsigned int>{0, 1, 2}));
}

TEST(ImageVariableGroup, EmptyAndSingleImageDocuments) {
  Panorama empty;
  ConstImageVariableGroup none(lensVariableIds, empty);
  EXPECT_EQ(none.getPartCount(), 0u);
  Panorama one;
  fill(one, 1);
  ConstImageVariableGroup single(lensVariableIds, one);
  EXPECT_EQ(single.getPartCount(), 1u);
  EXPECT_EQ(single.partOfImage(0), 0u);
}

TEST(ImageVariableGroup, SwitchPartsIntoAnUnlinkedPartLinksEveryGroupVariable) {
  Panorama pano;
  fill(pano, 3);
  SrcPanoImage first = pano.imageCopy(0);
  first.setHFOV(33);
  pano.setImageParameters(0, first);
  ImageVariableGroup lenses(lensVariableIds, pano);
  // Clears the marks from the setup, so the mark on image 2 checked at the end must come from
  // switchParts.
  pano.finishChanges();
  lenses.switchParts(2, 0);
  EXPECT_EQ(parts(lenses, 3), (std::vector<unsigned int>{0, 1, 0}));
  EXPECT_EQ(lenses.getPartCount(), 2u);
  EXPECT_EQ(pano.imageAt(2).getHFOV(), 33.0);
  // The part held image 0 alone, so there was no link pattern to copy and every lens variable gets
  // linked; Yaw is a stack variable and stays apart.
  for (ImageVariableId id : lensVariableIds) EXPECT_TRUE(pano.imageAt(2).sharesLinkWith(id, pano.imageAt(0)));
  EXPECT_FALSE(pano.imageAt(2).sharesLinkWithYaw(pano.imageAt(0)));
  EXPECT_TRUE(pano.changedImages().count(2));
}

TEST(ImageVariableGroup, SwitchPartsTakesThePartsLinksOnly) {
  Panorama pano;
  fill(pano, 3);
  pano.linkHFOV(0, 1);
  pano.linkEMoRParams(0, 1);
  pano.unlinkResponseType(0);  // the part's first image has ResponseType unlinked
  pano.linkGamma(2, 1);        // image 2 starts linked elsewhere
  ImageVariableGroup lenses(lensVariableIds, pano);
  // Images 0 and 1 form part 0 and image 2 is a part of its own. The move drops its Gamma link,
  // because the part does not share Gamma, and takes on HFOV and EMoRParams, which the part does
  // share.
  lenses.switchParts(2, 0);
  const SrcPanoImage& moved = pano.imageAt(2);
  EXPECT_TRUE(moved.sharesLinkWithHFOV(pano.imageAt(0)));
  EXPECT_TRUE(moved.sharesLinkWithEMoRParams(pano.imageAt(0)));
  EXPECT_TRUE(moved.sharesLinkWithResponseType(pano.imageAt(0)));  // comes with EMoRParams
  EXPECT_FALSE(moved.sharesLinkWithGamma(pano.imageAt(1)));
  EXPECT_FALSE(moved.sharesLinkWithRadialDistortion(pano.imageAt(0)));
}

TEST(ImageVariableGroup, SwitchPartsRefusals) {
  Panorama pano;
  fill(pano, 2);
  ImageVariableGroup lenses(lensVariableIds, pano);
  pano.finishChanges();
  lenses.switchParts(1, 1);  // already there
  EXPECT_TRUE(pano.changedImages().empty());
  DiagnosticCapture capture;
  lenses.switchParts(1, 2);
  EXPECT_TRUE(pano.changedImages().empty());
  // The expected text includes the source file and line of the message, so shifting that statement
  // in ImageVariableGroup.cpp breaks this expectation. Part 2 is one past the last, as two
  // unlinked images give parts 0 and 1.
  EXPECT_EQ(capture.text(),
            "ERROR:  (panodata/ImageVariableGroup.cpp:177) ZerivBase::ImageVariableGroup::switchParts(): "
            "Request to switch an image to a nonexistant part.\n");
}

TEST(ImageVariableGroup, LinkVariablePart) {
  Panorama pano;
  fill(pano, 4);
  pano.linkHFOV(0, 2);
  pano.linkHFOV(1, 3);
  LensStackGroups groups(pano);
  // The links above give the parts {0, 1, 0, 1}; linking part 0 must reach image 2 and leave image
  // 1 alone.
  groups.getLenses().linkVariablePart(IVE_RadialDistortion, 0);
  EXPECT_TRUE(pano.imageAt(2).sharesLinkWithRadialDistortion(pano.imageAt(0)));
  EXPECT_FALSE(pano.imageAt(1).sharesLinkWithRadialDistortion(pano.imageAt(0)));
  groups.getLenses().linkVariablePart(IVE_Yaw, 1);  // any variable, not only the group's
  EXPECT_TRUE(pano.imageAt(3).sharesLinkWithYaw(pano.imageAt(1)));
  EXPECT_EQ(pano.imageAt(3).getYaw(), 10.0);

  Panorama single;
  fill(single, 2);
  ImageVariableGroup lenses(lensVariableIds, single);
  // A part of one image has nobody to link with, so the call must not pull in image 0.
  lenses.linkVariablePart(IVE_HFOV, 1);
  EXPECT_EQ(parts(lenses, 2), (std::vector<unsigned int>{0, 1}));
}

TEST(LensStackGroups, UpdatePartNumbersAfterChanges) {
  Panorama pano;
  fill(pano, 2);
  LensStackGroups groups(pano);
  pano.appendImage(photo("new"));
  // An image added through the panorama is counted after this call; being unlinked, it forms a
  // third lens.
  groups.updatePartNumbers();
  EXPECT_EQ(groups.getLenses().getPartCount(), 3u);
  groups.getLenses().switchParts(2, 0);
  groups.updatePartNumbers();
  const ConstLensStackGroups& constant = groups;
  EXPECT_EQ(constant.getLenses().partOfImage(2), 0u);
  EXPECT_EQ(constant.getStacks().getPartCount(), 3u);
}

}  // namespace
