// clone, memento restore and image subsets keep every
// value and every pairwise link (seeded property tests), with the companion-link fault mended.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "panorama_fixtures.h"

using namespace ZerivBase;
using namespace testing_panodata;

namespace {

// Compares masks in order by outline and type, the two properties these tests need to survive a
// copy.
bool sameMasks(const ImageMaskVector& a, const ImageMaskVector& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].getPoints() != b[i].getPoints() || a[i].getMaskType() != b[i].getMaskType()) return false;
  return true;
}
// Generic comparison for variables that have operator==. For mask vectors overload resolution
// prefers the plain function below, because a non-template wins over an equally good template.
template <class T>
bool sameValue(const T& a, const T& b) { return a == b; }
bool sameValue(const ImageMaskVector& a, const ImageMaskVector& b) { return sameMasks(a, b); }

// Every variable of the two images holds the same value; the name of the first that differs.
std::string firstDifference(const SrcPanoImage& a, const SrcPanoImage& b) {
// Expands to one getter comparison per variable in the list, so a variable added to the list is
// checked without touching this test. An empty result means that no variable differs.
#define ZERIV_TEST_SAME(name, type, def, group, coded) \
  if (!sameValue(a.get##name(), b.get##name())) return #name;
  ZERIV_IMAGE_VARIABLES(ZERIV_TEST_SAME)
#undef ZERIV_TEST_SAME
  return "";
}

// A document with random values and random links on all 44 variables, made through the
// document's own operations (companions included).
void randomDocument(Panorama& pano, unsigned seed, unsigned int images) {
  // The standard fixes the output sequence of mt19937, so a seed named in a failure message
  // rebuilds the same sequence of random numbers.
  std::mt19937 rng(seed);
  for (unsigned int i = 0; i < images; ++i) {
    SrcPanoImage img = photo("p" + std::to_string(i), static_cast<double>(rng() % 360));
    img.setHFOV(10 + rng() % 100);
    img.setResponseType(static_cast<int>(rng() % 3));
    img.setVigCorrMode(static_cast<int>(rng() % 8));
    img.setExtraNumber(static_cast<int>(rng() % 100));
    pano.appendImage(img);
  }
  // About one step in four unlinks and the rest link, so groups grow and also break up again. With
  // at most eleven images, 300 steps mix many overlapping groups.
  for (int step = 0; step < 300; ++step) {
    const auto id = static_cast<ImageVariableId>(rng() % imageVariableCount);
    // a and b may be equal, so linking an image to itself is exercised as well.
    const unsigned int a = rng() % images, b = rng() % images;
    if (rng() % 4 == 0) {
      // The link and unlink operations are separate methods per variable. The macro list makes one
      // case for each, which turns the random id into the matching call.
      switch (id) {
#define ZERIV_TEST_UNLINK(name, type, def, grp, coded) case IVE_##name: pano.unlink##name(a); break;
        ZERIV_IMAGE_VARIABLES(ZERIV_TEST_UNLINK)
#undef ZERIV_TEST_UNLINK
      }
    } else {
      switch (id) {
#define ZERIV_TEST_LINK(name, type, def, grp, coded) case IVE_##name: pano.link##name(a, b); break;
        ZERIV_IMAGE_VARIABLES(ZERIV_TEST_LINK)
#undef ZERIV_TEST_LINK
      }
    }
  }
  // One point between the first and last image, so the document is not without control points.
  pano.appendControlPoint(point(0, images - 1));
}

// Image k of copy is image chosen[k] of source: same values, same links pairwise.
void expectFaithful(const PanoramaData& source, const PanoramaData& copy,
                    const std::vector<unsigned int>& chosen, const std::string& what) {
  // Must come first, because the loops index copy by positions in chosen. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(copy.getImageCount(), chosen.size()) << what;
  for (unsigned int p = 0; p < chosen.size(); ++p) {
    // The returned name appears in the failure output, so it tells which variable was lost.
    ASSERT_EQ(firstDifference(source.imageAt(chosen[p]), copy.imageAt(p)), "") << what << " image " << p;
    for (unsigned int q = 0; q < chosen.size(); ++q)
      for (int v = 0; v < imageVariableCount; ++v) {
        const auto id = static_cast<ImageVariableId>(v);
        // Compares whether each pair is linked, not how the link is stored. Two chosen images
        // joined only through an image outside the subset must therefore still be linked in the
        // copy.
        ASSERT_EQ(copy.imageAt(p).sharesLinkWith(id, copy.imageAt(q)),
                  source.imageAt(chosen[p]).sharesLinkWith(id, source.imageAt(chosen[q])))
            << what << " " << imageVariableName(v) << " " << p << "," << q;
      }
  }
}

// The identity choice 0 to n-1, for copies that keep the images in place.
std::vector<unsigned int> allImages(unsigned int n) {
  std::vector<unsigned int> all;
  for (unsigned int i = 0; i < n; ++i) all.push_back(i);
  return all;
}

TEST(PanoramaCopyProperty, CloneMementoAndSubsetsAreFaithful) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    // Seeds 1 to 10 give between 3 and 11 images: seed 8 gives 11, seed 9 gives 3.
    const unsigned int n = 3 + seed % 9;
    Panorama pano;
    randomDocument(pano, seed, n);

    const std::unique_ptr<PanoramaData> clone = pano.clone();
    expectFaithful(pano, *clone, allImages(n), "clone seed " + std::to_string(seed));

    Panorama restored;
    // The target starts with two images of its own, so restoring must replace the contents and not
    // add to them.
    fill(restored, 2);
    const std::unique_ptr<PanoramaDataMemento> saved = pano.createMemento();
    ASSERT_TRUE(restored.restoreFromMemento(saved.get()));
    expectFaithful(pano, restored, allImages(n), "memento seed " + std::to_string(seed));

    // A generator of its own keeps the choice of subsets independent of how many numbers
    // randomDocument draws.
    std::mt19937 rng(seed * 7919);
    for (int round = 0; round < 4; ++round) {
      UIntSet subset;
      // Each image is taken with a chance of about one half. An empty subset is possible and then
      // only the image count is compared.
      for (unsigned int i = 0; i < n; ++i)
        if (rng() % 2) subset.insert(i);
      const Panorama part = pano.extractImageSubset(subset);
      // The set's iteration order gives the expected order of images in the part.
      expectFaithful(pano, part, std::vector<unsigned int>(subset.begin(), subset.end()),
                     "subset seed " + std::to_string(seed));
    }
  }
}

// Mended fault: rebuilding with the companion-linking operations linked an unlinked
// ResponseType or VigCorrMode and overwrote one image's value.
TEST(PanoramaCopy, CompanionsKeepTheirOwnLinks) {
  Panorama pano;
  fill(pano, 2);
  // Gives the images different values, 1 and 2 for the response type and 3 and 4 for the
  // vignetting mode, so that an unwanted link would show as an overwritten value.
  for (unsigned int i = 0; i < 2; ++i) {
    SrcPanoImage img = pano.imageCopy(i);
    img.setResponseType(static_cast<int>(i) + 1);
    img.setVigCorrMode(static_cast<int>(i) + 3);
    pano.setImageParameters(i, img);
  }
  // Linking the parameters also links the response type. Unlinking that again leaves a state where
  // only the parameters are shared; the next pair does the same for the vignetting mode.
  pano.linkEMoRParams(0, 1);
  pano.unlinkResponseType(1);
  pano.linkRadialVigCorrCoeff(0, 1);
  pano.unlinkVigCorrMode(1);
  // While linked, both images held one value, so image 1 needs its own values again after the
  // unlinking.
  SrcPanoImage img1 = pano.imageCopy(1);
  img1.setResponseType(2);
  img1.setVigCorrMode(4);
  pano.setImageParameters(1, img1);
  // Confirms the starting state: writing 2 to image 1 did not reach image 0.
  ASSERT_EQ(pano.imageAt(0).getResponseType(), 1);

  const std::unique_ptr<PanoramaData> copy = pano.clone();
  EXPECT_TRUE(copy->imageAt(0).sharesLinkWithEMoRParams(copy->imageAt(1)));
  EXPECT_FALSE(copy->imageAt(0).sharesLinkWithResponseType(copy->imageAt(1)));
  EXPECT_FALSE(copy->imageAt(0).sharesLinkWithVigCorrMode(copy->imageAt(1)));
  EXPECT_EQ(copy->imageAt(0).getResponseType(), 1);
  EXPECT_EQ(copy->imageAt(1).getResponseType(), 2);
  EXPECT_EQ(copy->imageAt(1).getVigCorrMode(), 4);
  // A subset of both images takes the extraction path and must keep the same separation.
  const Panorama part = pano.extractImageSubset({0, 1});
  EXPECT_FALSE(part.imageAt(0).sharesLinkWithResponseType(part.imageAt(1)));
  EXPECT_EQ(part.imageAt(1).getResponseType(), 2);
}

TEST(PanoramaSubset, RenumbersImagesPointsAndReferences) {
  Panorama pano;
  fill(pano, 6);
  // For the subset 2 and 5, the first and third points survive with their ends renumbered 2 to 0
  // and 5 to 1. The second is dropped because image 3 is left out.
  pano.replaceControlPoints({point(5, 2), point(2, 3), point(2, 5, 7)});
  pano.assignOptimizeVariables({{}, {}, {"y"}, {}, {}, {"p"}});
  PanoramaOptions options = pano.outputOptions();
  options.optimizeReferenceImage = 5;
  // Image 3 is not in the subset, so this reference falls back to 0, while the optimizer reference
  // 5 becomes 1.
  options.colorReferenceImage = 3;
  pano.assignOutputOptions(options);
  pano.linkHFOV(1, 2);
  pano.linkHFOV(1, 5);  // 2 and 5 share HFOV through image 1, which is left out

  const std::unique_ptr<PanoramaData> part = pano.extractImageSubsetCopy({2, 5});
  ASSERT_EQ(part->getImageCount(), 2u);
  EXPECT_EQ(part->imageAt(0).getFilename(), "p2");
  EXPECT_EQ(part->imageAt(1).getFilename(), "p5");
  ASSERT_EQ(part->getControlPointCount(), 2u);
  EXPECT_EQ(part->controlPointAt(0).image1, 1u);
  EXPECT_EQ(part->controlPointAt(0).image2, 0u);
  EXPECT_EQ(part->controlPointAt(1).x1, 7.0);
  EXPECT_EQ(part->outputOptions().optimizeReferenceImage, 1u);
  EXPECT_EQ(part->outputOptions().colorReferenceImage, 0u);
  EXPECT_EQ(part->optimizeVariables(), (OptimizeSelection{{"y"}, {"p"}}));
  EXPECT_TRUE(part->imageAt(0).sharesLinkWithHFOV(part->imageAt(1)));
}

TEST(PanoramaSubset, EmptySetAndChangeMarks) {
  Panorama pano;
  fill(pano, 5);
  pano.finishChanges();
  pano.markImageChanged(4);
  pano.setOptimized(false);
  const Panorama empty = pano.extractImageSubset({});
  EXPECT_EQ(empty.getImageCount(), 0u);
  EXPECT_TRUE(empty.isDirty());
  EXPECT_TRUE(empty.optimizationPending());
  // The marks are carried over in the source's numbering, so even an empty subset still reports
  // image 4.
  EXPECT_EQ(empty.changedImages(), UIntSet{4});

  Panorama two = pano.extractImageSubset({0, 1});
  EXPECT_EQ(two.changedImages(), UIntSet{4});
  RecordingObserver observer;
  two.attachObserver(&observer);
  two.finishChanges();
  EXPECT_EQ(observer.calls, std::vector<std::string>{"panorama"});  // 4 was dropped
  // The source has images 0 to 4, so asking for 7 is rejected and not skipped.
  EXPECT_THROW(pano.extractImageSubset({7}), std::out_of_range);
}

}  // namespace
