// variable tables and updates, with the white-balance and table-count faults mended.
#include <gtest/gtest.h>

#include "diagnostic_capture.h"
#include "panorama_fixtures.h"

using namespace ZerivBase;
using namespace testing_panodata;

namespace {

// Each name serves as both the map key and the Variable's own name, so the two agree in every
// table built here.
NamedVariables table(std::initializer_list<std::pair<const char*, double>> entries) {
  NamedVariables vars;
  for (const auto& e : entries) vars.insert({e.first, Variable(e.first, e.second)});
  return vars;
}

TEST(VariableUpdates, UpdateVariableMarksTheLinkedImages) {
  Panorama pano;
  fill(pano, 3);
  pano.linkHFOV(0, 2);
  // Image 2 is in both chains, with 0 through the field of view and with 1 through the distortion,
  // so each update below has to pick the right partner.
  pano.linkRadialDistortion(1, 2);
  pano.setOptimized(true);
  // The setup itself changes images. Emptying the change set here leaves it holding just what
  // updateVariable marks.
  pano.finishChanges();

  pano.updateVariable(0, Variable("v", 60));
  EXPECT_EQ(pano.imageAt(0).getHFOV(), 60.0);
  EXPECT_EQ(pano.imageAt(2).getHFOV(), 60.0);
  // Image 1 shares only the distortion with image 2, so a new field of view must pass it by.
  EXPECT_EQ(pano.imageAt(1).getHFOV(), 50.0);
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 2}));
  EXPECT_TRUE(pano.optimizationPending());

  // Without this, image 0 from the first update would still be in the set and {1, 2} could not
  // match.
  pano.finishChanges();
  pano.updateVariable(1, Variable("b", 0.25));
  EXPECT_EQ(pano.imageAt(2).getRadialDistortion()[1], 0.25);
  EXPECT_EQ(pano.changedImages(), (UIntSet{1, 2}));
}

TEST(VariableUpdates, UnknownNamesAndImagesOutsideTheDocument) {
  Panorama pano;
  fill(pano, 2);
  pano.finishChanges();
  {
    // The block ends the capture's lifetime, so the calls after it write outside the captured
    // text.
    DiagnosticCapture capture;
    pano.updateVariable(0, Variable("Vm", 1));
    EXPECT_TRUE(pano.changedImages().empty());
    EXPECT_TRUE(pano.optimizationPending());
    const std::string text = capture.text();
    EXPECT_NE(text.find("ZerivBase::SrcPanoImage::setVar(): Unknown variable Vm\n"), std::string::npos);
    // The message is matched in two pieces around the source line number, so edits that shift
    // lines in Panorama.cpp don't break the test.
    EXPECT_NE(text.find("ERROR:  (panodata/Panorama.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(") ZerivBase::Panorama::updateVariable(): Unknown variable Vm\n"), std::string::npos);
  }
  pano.setOptimized(true);
  // Two images have the numbers 0 and 1, so 2 is the first one outside. Neither this call nor the
  // empty table may clear the optimized state or mark an image.
  pano.updateVariable(2, Variable("v", 1));
  pano.setImageVariables(0, NamedVariables());
  EXPECT_FALSE(pano.optimizationPending());
  EXPECT_TRUE(pano.changedImages().empty());
}

TEST(VariableUpdates, TablesOutAndIn) {
  Panorama pano;
  fill(pano, 4);
  const NamedVariablesVector tables = pano.allVariableTables();
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(tables[3].at("y").getValue(), 30.0);
  EXPECT_EQ(pano.variableTableOfImage(2).at("y").getValue(), 20.0);
  EXPECT_TRUE(Panorama().allVariableTables().empty());

  // Tables are matched to images by position, so image 3 takes the fourth table.
  pano.setAllVariables({table({{"y", 1}}), table({{"y", 2}}), table({{"y", 3}}), table({{"y", 4}}),
                        table({{"y", 5}})});  // the fifth has no image
  EXPECT_EQ(pano.imageAt(3).getYaw(), 4.0);
  pano.setAllVariables({table({{"p", 7}})});  // fewer: the others keep their values
  EXPECT_EQ(pano.imageAt(0).getPitch(), 7.0);
  EXPECT_EQ(pano.imageAt(1).getPitch(), 0.0);

  // Here the tables follow the order of the set, not the image numbers: the first goes to image 1,
  // the second to image 3.
  pano.setVariablesOfImageSet({1, 3}, {table({{"r", 1}}), table({{"r", 3}})});
  EXPECT_EQ(pano.imageAt(1).getRoll(), 1.0);
  EXPECT_EQ(pano.imageAt(3).getRoll(), 3.0);
  // Mended fault: fewer tables than images read past the vector.
  pano.setVariablesOfImageSet({0, 2}, {table({{"r", 5}})});
  EXPECT_EQ(pano.imageAt(0).getRoll(), 5.0);
  // Image 2 has no table, and the earlier rolls went to 1 and 3, so it still has 0.
  EXPECT_EQ(pano.imageAt(2).getRoll(), 0.0);
}

// Mended fault: one done set for both factors skipped or doubled the blue factor.
TEST(VariableUpdates, WhiteBalanceScalesEveryChainOnce) {
  // `links` ties the images together before scaling; `red` and `blue` hold the factors expected
  // afterwards, indexed by image number.
  struct Case {
    const char* what;
    std::function<void(Panorama&)> links;
    std::vector<double> red, blue;
  };
  const Case cases[] = {
      {"linked through both", [](Panorama& p) { p.linkWhiteBalanceRed(0, 1); p.linkWhiteBalanceBlue(0, 1); },
       {2, 2, 2}, {0.5, 0.5, 0.5}},
      {"red-linked only", [](Panorama& p) { p.linkWhiteBalanceRed(0, 1); }, {2, 2, 2}, {0.5, 0.5, 0.5}},
      {"blue-linked only", [](Panorama& p) { p.linkWhiteBalanceBlue(0, 2); }, {2, 2, 2}, {0.5, 0.5, 0.5}},
      {"crossed chains", [](Panorama& p) { p.linkWhiteBalanceRed(0, 1); p.linkWhiteBalanceBlue(1, 2); },
       {2, 2, 2}, {0.5, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    Panorama pano;
    fill(pano, 3);
    c.links(pano);
    pano.finishChanges();
    // With crossed chains, red must be scaled once for the pair 0 and 1 and once for 2, blue once
    // for 0 and once for the pair 1 and 2. From a start of 1, a doubled step would give 4 or 0.25
    // and a skipped one would leave 1.
    pano.scaleWhiteBalance(2, 0.5);
    for (unsigned int i = 0; i < 3; ++i) {
      EXPECT_EQ(pano.imageAt(i).getWhiteBalanceRed(), c.red[i]) << c.what << " " << i;
      EXPECT_EQ(pano.imageAt(i).getWhiteBalanceBlue(), c.blue[i]) << c.what << " " << i;
    }
    EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1, 2})) << c.what;
  }
}

TEST(VariableUpdates, FocalLengthOfImagesMarksTheHfovChain) {
  Panorama pano;
  fill(pano, 4);
  // The field of view follows from focal length and crop factor together, so each image gets a
  // known crop factor first.
  for (unsigned int i = 0; i < 4; ++i) {
    SrcPanoImage img = pano.imageCopy(i);
    img.setCropFactor(1.5);
    pano.setImageParameters(i, img);
  }
  pano.linkHFOV(1, 2);
  pano.setOptimized(true);
  pano.finishChanges();
  // Only image 1 is named; image 2 has to follow through the link, both in value and in the change
  // set.
  pano.setFocalLengthOfImages({1}, 18);
  EXPECT_NEAR(pano.imageAt(2).getHFOV(), SrcPanoImage::calcHFOV(0, 18, 1.5, vigra::Size2D(400, 300)), 1e-12);
  EXPECT_EQ(pano.changedImages(), (UIntSet{1, 2}));
  // Unlike updateVariable, setting the focal length leaves the optimized state standing.
  EXPECT_FALSE(pano.optimizationPending());
}

TEST(VariableUpdates, CropFactorOfImagesKeepsTheFocalLength) {
  Panorama pano;
  fill(pano, 2);
  for (unsigned int i = 0; i < 2; ++i) {
    SrcPanoImage img = pano.imageCopy(i);
    img.setCropFactor(1.5);
    // Fields of view of 60 and 70 give two different focal lengths, so applying one image's value
    // to both would be noticed.
    img.setHFOV(60 + 10 * i);
    pano.setImageParameters(i, img);
  }
  const double before0 = pano.imageAt(0).calcFocalLength();
  const double before1 = pano.imageAt(1).calcFocalLength();
  pano.finishChanges();
  pano.setCropFactorOfImages({0, 1}, 1.0);
  EXPECT_EQ(pano.imageAt(0).getCropFactor(), 1.0);
  EXPECT_NEAR(pano.imageAt(0).calcFocalLength(), before0, 1e-9);
  EXPECT_NEAR(pano.imageAt(1).calcFocalLength(), before1, 1e-9);
  // At the same focal length, a crop factor going from 1.5 to 1.0 means a larger sensor, which
  // sees a wider angle than the 60 set above.
  EXPECT_GT(pano.imageAt(0).getHFOV(), 60.0);
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1}));
}

}  // namespace
