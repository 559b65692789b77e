// the document: images, renumbering on delete and exchange (with the reference and
// optimise-selection faults mended), links across images, observers, dirty flags, mementos.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <utility>

#include "panorama_fixtures.h"

using namespace ZerivBase;
using namespace testing_panodata;

namespace {

TEST(Panorama, ANewDocument) {
  Panorama pano;
  EXPECT_EQ(pano.getImageCount(), 0u);
  EXPECT_FALSE(pano.isDirty());
  EXPECT_FALSE(pano.optimizationPending());
  EXPECT_EQ(pano.getDocumentPath(), "");
  // The names are compared as a set, so their order in the literal is irrelevant, while one
  // missing or extra name fails the test.
  EXPECT_EQ(pano.getOptimizerVariableNames(),
            (std::set<std::string>{"a", "b", "c", "d", "e", "g", "t", "v", "r", "p", "y"}));
  EXPECT_EQ(pano.outputOptions().width, 4000u);
  // With no images, index 0 is already out of range. The accessor throws here, so callers need not
  // expect a null or default image.
  EXPECT_THROW(pano.imageAt(0), std::out_of_range);
}

TEST(Panorama, AppendImageCopiesValuesWithoutLinks) {
  Panorama pano;
  SrcPanoImage a = photo("a"), b = photo("b");
  // The link is made between the two loose images, before either is in the document. The check
  // after both appends shows that it is not carried over.
  b.linkHFOV(a);
  EXPECT_EQ(pano.appendImage(a), 0u);
  EXPECT_EQ(pano.appendImage(b), 1u);
  EXPECT_FALSE(pano.imageAt(0).sharesLinkWithHFOV(pano.imageAt(1)));
  // Appending an image also adds its entry to the optimise selection, which keeps one set of names
  // per image.
  EXPECT_EQ(pano.optimizeVariables().size(), 2u);
  // Each append marks the index it filled. Appending alone neither makes an optimisation pending
  // nor forces an update, as the next two checks show.
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1}));
  EXPECT_FALSE(pano.optimizationPending());
  EXPECT_FALSE(pano.forcesUpdate());
  EXPECT_EQ(pano.imageCopy(1).getFilename(), "b");
}

TEST(Panorama, DeletingTheOnlyImage) {
  Panorama pano;
  fill(pano, 1);
  pano.appendControlPoint(point(0, 0));
  // Clears the marks left by filling the document, so the changed set checked below comes from the
  // delete alone.
  pano.finishChanges();
  pano.deleteImage(0);
  EXPECT_EQ(pano.getImageCount(), 0u);
  EXPECT_EQ(pano.getControlPointCount(), 0u);
  EXPECT_TRUE(pano.optimizeVariables().empty());
  EXPECT_EQ(pano.outputOptions().optimizeReferenceImage, 0u);
  // Index 0 is marked although no image is left. Code that walks the changed set must therefore
  // check each index against the image count before using it.
  EXPECT_EQ(pano.changedImages(), UIntSet{0});
  EXPECT_TRUE(pano.forcesUpdate());
}

TEST(Panorama, DeleteImageRenumbersControlPoints) {
  Panorama pano;
  fill(pano, 4);
  // Points (2,2) and (0,2) touch image 2 and go away with it. The other two keep their relative
  // order and every index above 2 drops by one: (1,3) becomes (1,2) and (3,0) becomes (2,0).
  pano.replaceControlPoints({point(2, 2), point(1, 3), point(0, 2), point(3, 0)});
  pano.deleteImage(2);
  ASSERT_EQ(pano.getControlPointCount(), 2u);
  EXPECT_EQ(pano.controlPointAt(0).image1, 1u);
  EXPECT_EQ(pano.controlPointAt(0).image2, 2u);
  EXPECT_EQ(pano.controlPointAt(1).image1, 2u);
  EXPECT_EQ(pano.controlPointAt(1).image2, 0u);
  // Indexing the literal "013" gives the digit of the photo expected at each position, so the
  // names must read p0, p1, p3 once p2 is gone.
  for (unsigned int i = 0; i < pano.getImageCount(); ++i)
    EXPECT_EQ(pano.imageAt(i).getFilename(), std::string("p") + "013"[i]);
}

// Mended fault: references kept their numbers and named another photo afterwards.
TEST(Panorama, DeleteImageKeepsReferencesOnTheirPhotos) {
  // One row per relation between the reference and the deleted image. The last field tells whether
  // image 0 must be marked as changed, which happens when a reference falls back onto it.
  struct Case { unsigned int reference; unsigned int deleted; unsigned int expected; bool marksZero; };
  const Case cases[] = {
      {3, 1, 2, false},  // above the deleted image: moves down with its photo
      {4, 1, 3, false},
      {1, 3, 1, false},  // below: unchanged
      {2, 2, 0, true},   // the deleted photo itself: falls back to image 0
      {4, 4, 0, true},
  };
  for (const Case& c : cases) {
    Panorama pano;
    fill(pano, 5);
    PanoramaOptions options = pano.outputOptions();
    options.optimizeReferenceImage = c.reference;
    options.colorReferenceImage = c.reference;
    pano.assignOutputOptions(options);
    // The file name is read before the delete because it identifies the photo afterwards, when the
    // same photo may sit at another index.
    const std::string photoName = pano.imageAt(c.reference).getFilename();
    // Without this, the marks made by filling the document and by assigning the options would
    // still be present and would hide whether the delete itself marked image 0.
    pano.finishChanges();
    pano.deleteImage(c.deleted);
    EXPECT_EQ(pano.outputOptions().optimizeReferenceImage, c.expected) << c.reference << " " << c.deleted;
    EXPECT_EQ(pano.outputOptions().colorReferenceImage, c.expected);
    // When the reference falls back, its photo no longer exists, so there is no name left to
    // compare.
    if (!c.marksZero) {
      EXPECT_EQ(pano.imageAt(c.expected).getFilename(), photoName);
    }
    // A reference that merely moves down with its photo does not mark image 0. For example,
    // deleting image 1 turns reference 3 into 2 and leaves image 0 unmarked.
    EXPECT_EQ(pano.changedImages().count(0) == 1, c.marksZero || c.deleted == 0);
  }
}

TEST(Panorama, DeleteImageKeepsTheOtherImagesLinked) {
  Panorama pano;
  fill(pano, 3);
  pano.linkHFOV(0, 1);
  // Images 1 and 2 are linked to each other only by way of image 0, so all three form one group.
  pano.linkHFOV(0, 2);
  pano.deleteImage(1);
  // Index 1 now holds the former image 2. Taking one member out of the group leaves the remaining
  // two linked, and the selection shrinks with the image list.
  EXPECT_TRUE(pano.imageAt(0).sharesLinkWithHFOV(pano.imageAt(1)));
  EXPECT_EQ(pano.optimizeVariables().size(), 2u);
}

// Mended fault: optimise flags stayed in place and moved to the other photo.
TEST(Panorama, ExchangeImagesMovesEverythingThatNamesThem) {
  Panorama pano;
  fill(pano, 3);
  // Each image gets a different set, the last one empty, so a selection that stayed at its old
  // index would be noticed.
  pano.assignOptimizeVariables({{"y"}, {"v", "p"}, {}});
  pano.replaceControlPoints({point(0, 2), point(1, 0)});
  PanoramaOptions options = pano.outputOptions();
  options.colorReferenceImage = 1;
  options.optimizeReferenceImage = 2;
  pano.assignOutputOptions(options);
  pano.finishChanges();

  // Both ends of every control point are mapped 0 to 1 and 1 to 0, while index 2 stays. Point
  // (0,2) becomes (1,2), and (1,0) becomes (0,1) with its ends in the same order.
  pano.exchangeImages(0, 1);
  EXPECT_EQ(pano.imageAt(0).getFilename(), "p1");
  EXPECT_EQ(pano.imageAt(1).getFilename(), "p0");
  EXPECT_EQ(pano.controlPointAt(0).image1, 1u);
  EXPECT_EQ(pano.controlPointAt(0).image2, 2u);
  EXPECT_EQ(pano.controlPointAt(1).image1, 0u);
  EXPECT_EQ(pano.controlPointAt(1).image2, 1u);
  // The colour reference follows its photo from index 1 to 0. The optimise reference names image
  // 2, which takes no part in the exchange, and stays as it is.
  EXPECT_EQ(pano.outputOptions().colorReferenceImage, 0u);
  EXPECT_EQ(pano.outputOptions().optimizeReferenceImage, 2u);
  EXPECT_EQ(pano.optimizeVariables()[0], (std::set<std::string>{"v", "p"}));
  EXPECT_EQ(pano.optimizeVariables()[1], (std::set<std::string>{"y"}));
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1}));

  pano.finishChanges();
  // Exchanging an image with itself is allowed and leaves it in place, but the index is still
  // marked as changed.
  pano.exchangeImages(2, 2);
  EXPECT_EQ(pano.imageAt(2).getFilename(), "p2");
  EXPECT_EQ(pano.changedImages(), UIntSet{2});
}

// Seeded: after any sequence of deletes and exchanges, control points, both reference images
// and the optimise selection still name the photos they named before.
TEST(Panorama, DeleteAndExchangeKeepEverythingOnItsPhoto) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // The generator's sequence is fixed by the standard and is reduced with a plain modulo, so a
    // seed printed by a failing check reproduces the same run.
    std::mt19937 rng(seed);
    Panorama pano;
    // Gives between 4 and 11 images: seed 7 yields 11 and seed 8 yields 4.
    const unsigned int n = 4 + seed % 8;
    fill(pano, n);
    OptimizeSelection selection;
    // Each image's selection holds its own file name, used purely as a tag. The checks below can
    // then tell which photo a selection belongs to after any renumbering.
    for (unsigned int i = 0; i < n; ++i) selection.push_back({"p" + std::to_string(i)});
    pano.assignOptimizeVariables(selection);
    std::vector<std::pair<std::string, std::string>> points;  // the model, by file name
    CPVector cps;
    for (int k = 0; k < 15; ++k) {
      // Both ends are drawn independently, so a point may have the same image at both ends. Such
      // points must survive or vanish like the others.
      const unsigned int a = rng() % n, b = rng() % n;
      cps.push_back(point(a, b, k));
      points.emplace_back("p" + std::to_string(a), "p" + std::to_string(b));
    }
    pano.replaceControlPoints(cps);
    PanoramaOptions options = pano.outputOptions();
    options.optimizeReferenceImage = rng() % n;
    options.colorReferenceImage = rng() % n;
    pano.assignOutputOptions(options);
    // A reference names a photo, or "" after its photo was deleted (then it is image 0).
    std::string optimizeRef = "p" + std::to_string(options.optimizeReferenceImage);
    std::string colorRef = "p" + std::to_string(options.colorReferenceImage);

    // Exchanges keep the count, so only the deletes bring the loop to its end, when one image is
    // left. Fallbacks are thus exercised down to the smallest document.
    while (pano.getImageCount() > 1) {
      const unsigned int count = pano.getImageCount();
      const unsigned int i = rng() % count, j = rng() % count;
      if (rng() % 3 == 0) {
        // Must be read before the delete, since afterwards the index belongs to another photo or
        // to none.
        const std::string gone = pano.imageAt(i).getFilename();
        pano.deleteImage(i);
        // The survivors are copied in their old order because the comparison below matches the
        // points by position, not by content.
        std::vector<std::pair<std::string, std::string>> kept;
        for (const auto& p : points)
          if (p.first != gone && p.second != gone) kept.push_back(p);
        points = kept;
        if (optimizeRef == gone) optimizeRef = "";
        if (colorRef == gone) colorRef = "";
      } else {
        pano.exchangeImages(i, j);
      }
      // The lambda captures by reference and is called after the operation, so it resolves indices
      // against the renumbered document.
      const auto name = [&](unsigned int k) { return pano.imageAt(k).getFilename(); };
      // This has to be an assertion that stops the test: the loop below indexes both lists with
      // the same counter and relies on equal sizes.
      ASSERT_EQ(pano.getControlPointCount(), points.size()) << seed;
      for (unsigned int k = 0; k < points.size(); ++k) {
        EXPECT_EQ(name(pano.controlPointAt(k).image1), points[k].first) << seed;
        EXPECT_EQ(name(pano.controlPointAt(k).image2), points[k].second) << seed;
      }
      for (unsigned int k = 0; k < pano.getImageCount(); ++k)
        EXPECT_EQ(pano.optimizeVariables()[k], std::set<std::string>{name(k)}) << seed;
      // An empty name is replaced at once by the photo that is image 0 after this step, and from
      // then on the reference follows that photo. If p2 was deleted and p0 took over, a later
      // exchange of indices 0 and 3 must move the reference to 3.
      for (auto* ref : {&optimizeRef, &colorRef})
        if (ref->empty()) *ref = name(0);  // the fallback
      EXPECT_EQ(name(pano.outputOptions().optimizeReferenceImage), optimizeRef) << seed;
      EXPECT_EQ(name(pano.outputOptions().colorReferenceImage), colorRef) << seed;
    }
  }
}

TEST(Panorama, RenameImageFileFollowsTheFilenameLink) {
  Panorama pano;
  fill(pano, 3);
  pano.linkFilename(0, 1);
  pano.linkFilename(0, 2);
  pano.finishChanges();
  pano.renameImageFile(1, "new.jpg");
  for (unsigned int i = 0; i < 3; ++i) EXPECT_EQ(pano.imageAt(i).getFilename(), "new.jpg");
  // Only the index passed in is marked, although the link carries the new name to the other two
  // images as well. The forced update is raised in addition, so the changed set alone does not
  // tell which images have a new name.
  EXPECT_EQ(pano.changedImages(), UIntSet{1});
  EXPECT_TRUE(pano.forcesUpdate());
}

TEST(Panorama, LinkOperations) {
  Panorama pano;
  fill(pano, 3);
  SrcPanoImage a = pano.imageCopy(0), b = pano.imageCopy(1);
  a.setHFOV(50);
  b.setHFOV(70);
  pano.setImageParameters(0, a);
  pano.setImageParameters(1, b);
  pano.finishChanges();
  // The first argument supplies the value: image 1 has 70, image 0 has 50, and both end up with
  // 70. Swapping the arguments would lose the other value. Both images are marked.
  pano.linkHFOV(1, 0);  // image 0 joins image 1 and takes 70
  EXPECT_EQ(pano.imageAt(0).getHFOV(), 70.0);
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1}));
  EXPECT_TRUE(pano.optimizationPending());

  // Withdraws the pending optimisation, so that the next check sees the one requested by the link
  // call that follows.
  pano.setOptimized(true);
  pano.finishChanges();
  pano.linkHFOV(0, 0);  // nothing to link, still marked and pending
  EXPECT_EQ(pano.changedImages(), UIntSet{0});
  EXPECT_TRUE(pano.optimizationPending());

  // Image 2 joins the group that already holds 0 and 1. Image 1 then leaves it, which must not
  // break the link between 0 and 2.
  pano.linkHFOV(0, 2);
  pano.unlinkHFOV(1);
  EXPECT_TRUE(pano.imageAt(0).sharesLinkWithHFOV(pano.imageAt(2)));
  EXPECT_FALSE(pano.imageAt(1).sharesLinkWithHFOV(pano.imageAt(0)));
  // Leaving a group does not restore an earlier value: the image keeps the 70 it had while linked.
  EXPECT_EQ(pano.imageAt(1).getHFOV(), 70.0);
  // Three images make 3 the first invalid index. Linking and unlinking both reject it with an
  // exception.
  EXPECT_THROW(pano.linkHFOV(0, 3), std::out_of_range);
  EXPECT_THROW(pano.unlinkYaw(3), std::out_of_range);
}

TEST(Panorama, CompanionLinksOfTheDocument) {
  Panorama pano;
  fill(pano, 2);
  // Linking the EMoR parameters links the response type along with them, although only the former
  // were asked for.
  pano.linkEMoRParams(0, 1);
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithResponseType(pano.imageAt(0)));
  // The companion rule works one way here: unlinking the response type leaves the EMoR parameters
  // linked, while unlinking the EMoR parameters further down takes the response type with it.
  pano.unlinkResponseType(1);
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithEMoRParams(pano.imageAt(0)));
  // Restores the link removed above, so that the following unlink has both links to take apart.
  pano.linkResponseType(0, 1);
  pano.unlinkEMoRParams(1);
  EXPECT_FALSE(pano.imageAt(1).sharesLinkWithEMoRParams(pano.imageAt(0)));
  EXPECT_FALSE(pano.imageAt(1).sharesLinkWithResponseType(pano.imageAt(0)));

  pano.linkRadialVigCorrCoeff(0, 1);
  pano.linkRadialVigCorrCenterShift(0, 1);
  // The mode can be unlinked on its own without disturbing the coefficients. The reverse does not
  // hold: unlinking the coefficients also unlinks the mode, yet leaves the centre shift linked.
  pano.unlinkVigCorrMode(1);
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithRadialVigCorrCoeff(pano.imageAt(0)));
  pano.linkVigCorrMode(0, 1);
  pano.unlinkRadialVigCorrCoeff(1);
  EXPECT_FALSE(pano.imageAt(1).sharesLinkWithVigCorrMode(pano.imageAt(0)));
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithRadialVigCorrCenterShift(pano.imageAt(0)));
}

TEST(Panorama, SetImageParametersReachesLinkedImagesAndMarksThem) {
  Panorama pano;
  fill(pano, 5);
  // Image 1 shares a different variable with each of three images, so the checks can tell which
  // links pass a new value on and which are cut.
  pano.linkHFOV(1, 3);
  pano.linkRoll(1, 4);
  pano.linkSize(1, 2);
  pano.finishChanges();
  SrcPanoImage source = photo("new");
  source.setHFOV(33);
  source.setRoll(7);
  source.setSize(vigra::Size2D(100, 50));
  source.setCropMode(1);
  source.setCropRect(vigra::Rect2D(1, 1, 9, 9));
  pano.replaceImage(1, source);
  EXPECT_EQ(pano.imageAt(3).getHFOV(), 33.0);
  EXPECT_EQ(pano.imageAt(4).getRoll(), 7.0);
  // The size is the exception. Image 2 keeps its own 400 by 300, the size link is dropped, and
  // image 2 is missing from the changed set, whereas the linked angle and roll reach images 3 and
  // 4.
  EXPECT_EQ(pano.imageAt(2).getSize(), vigra::Size2D(400, 300));
  EXPECT_FALSE(pano.imageAt(1).sharesLinkWithSize(pano.imageAt(2)));
  // The crop set on the source arrives unaltered, so taking over the new size must not reset it.
  EXPECT_EQ(pano.imageAt(1).getCropRect(), vigra::Rect2D(1, 1, 9, 9));
  EXPECT_EQ(pano.changedImages(), (UIntSet{1, 3, 4}));
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithHFOV(pano.imageAt(3)));
}

TEST(Panorama, ActiveImagesAndAssignedOptions) {
  Panorama pano;
  fill(pano, 3);
  pano.finishChanges();
  pano.setImageActive(1, true);  // unchanged: no mark
  EXPECT_TRUE(pano.changedImages().empty());
  pano.setImageActive(1, false);
  EXPECT_EQ(pano.getActiveImageSet(), (UIntSet{0, 2}));
  EXPECT_EQ(pano.changedImages(), UIntSet{1});

  pano.finishChanges();
  // Assigning options equal to the current ones marks nothing.
  pano.assignOutputOptions(pano.outputOptions());
  EXPECT_TRUE(pano.changedImages().empty());
  PanoramaOptions options = pano.outputOptions();
  options.optimizeReferenceImage = 2;
  pano.assignOutputOptions(options);
  // Moving the reference from image 0 to image 2 marks both the image that loses the role and the
  // one that gains it.
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 2}));
  EXPECT_EQ(pano.outputOptions().optimizeReferenceImage, 2u);
}

TEST(Panorama, Observers) {
  Panorama pano;
  RecordingObserver a, b, never;
  pano.attachObserver(&a);
  // A second attach of the same observer has no effect: one notification reaches it once, and a
  // single detach is enough to remove it, after which another detach returns false.
  pano.attachObserver(&a);
  pano.attachObserver(&b);
  EXPECT_FALSE(pano.detachObserver(&never));
  EXPECT_TRUE(pano.detachObserver(&b));
  pano.finishChanges();
  EXPECT_EQ(a.calls, (std::vector<std::string>{"images", "panorama"}));  // no images: forced
  EXPECT_TRUE(b.calls.empty());
  EXPECT_TRUE(pano.detachObserver(&a));
  EXPECT_FALSE(pano.detachObserver(&a));
}

TEST(Panorama, DirtyFlags) {
  Panorama pano;
  fill(pano, 2);
  RecordingObserver observer;
  pano.attachObserver(&observer);
  pano.clearDirty();  // tells the observers, stays clean
  EXPECT_FALSE(pano.isDirty());
  EXPECT_EQ(observer.calls, (std::vector<std::string>{"images", "panorama"}));
  pano.finishChanges();
  // Finishing changes is what makes the document dirty. Filling it and clearing the flag before
  // left it clean.
  EXPECT_TRUE(pano.isDirty());
  pano.setDirty(false);
  EXPECT_FALSE(pano.isDirty());
  // The qualified name calls the base class version directly, without virtual dispatch, to check
  // that it gives the same answer.
  EXPECT_FALSE(pano.AppBase::DocumentData::isDirty());
}

TEST(Panorama, MementoRestoresTheEarlierState) {
  Panorama pano;
  fill(pano, 3);
  pano.linkHFOV(0, 1);
  pano.linkHFOV(0, 2);
  pano.linkEMoRParams(0, 1);
  pano.appendControlPoint(point(0, 1));
  pano.assignOptimizeVariables({{"y"}, {"p"}, {"r"}});
  pano.finishChanges();
  // The test keeps ownership of the memento and lends it out as a raw pointer, which is why it can
  // be installed a second time further down.
  const std::unique_ptr<PanoramaDataMemento> saved = pano.createMemento();

  pano.deleteImage(0);
  pano.appendImage(photo("other"));
  // Sets the optimised state apart from the saved one, so that the pending flag seen after the
  // restore must come from the restore.
  pano.setOptimized(true);
  RecordingObserver observer;
  pano.attachObserver(&observer);
  pano.setDirty(false);

  ASSERT_TRUE(pano.restoreFromMemento(saved.get()));
  ASSERT_EQ(pano.getImageCount(), 3u);
  EXPECT_EQ(pano.imageAt(0).getFilename(), "p0");
  // Images 1 and 2 were linked only by way of image 0, so this shows that the whole group is
  // rebuilt. The next check does the same for the companion link of the response type.
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithHFOV(pano.imageAt(2)));
  EXPECT_TRUE(pano.imageAt(1).sharesLinkWithResponseType(pano.imageAt(0)));
  EXPECT_EQ(pano.getControlPointCount(), 1u);
  EXPECT_EQ(pano.optimizeVariables()[2], std::set<std::string>{"r"});
  EXPECT_TRUE(pano.optimizationPending());
  // Every restored image is marked, but the dirty flag is left alone and no observer is called.
  // Notifying is left to a later finishChanges. The observer also stays attached.
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1, 2}));
  EXPECT_FALSE(pano.isDirty());
  EXPECT_TRUE(observer.calls.empty());
  EXPECT_TRUE(pano.detachObserver(&observer));

  // Installed again, any number of times.
  pano.deleteImage(2);
  ASSERT_TRUE(pano.restoreFromMemento(saved.get()));
  EXPECT_EQ(pano.getImageCount(), 3u);

  // A memento of a foreign type is refused with false, as is null, and the document keeps its
  // three images.
  class OtherMemento : public PanoramaDataMemento {} other;
  EXPECT_FALSE(pano.restoreFromMemento(&other));
  EXPECT_FALSE(pano.restoreFromMemento(nullptr));
  EXPECT_EQ(pano.getImageCount(), 3u);
}

TEST(Panorama, MementoSelfAssignmentChangesNothing) {
  Panorama pano;
  fill(pano, 2);
  pano.linkYaw(0, 1);
  PanoramaMemento m = pano.copyMemento();
  PanoramaMemento& same = m;
  // An assignment that emptied its target before reading the source would lose the images here.
  // Both images and the link between them must survive.
  m = same;
  ASSERT_EQ(m.sourceImages.size(), 2u);
  EXPECT_TRUE(m.sourceImages[0]->sharesLinkWithYaw(*m.sourceImages[1]));
}

TEST(Panorama, CopiesKeepObserversAndClonesDoNot) {
  Panorama pano;
  fill(pano, 2);
  RecordingObserver a, b;
  pano.attachObserver(&a);
  pano.attachObserver(&b);
  // The copy constructor takes the observers along, so finishing changes on the copy calls the
  // observers of the source.
  Panorama copy(pano);
  copy.finishChanges();
  EXPECT_FALSE(a.calls.empty());
  // The recorded calls are emptied so that any call seen afterwards would have to come from one of
  // the two clones.
  a.calls.clear();
  b.calls.clear();
  std::unique_ptr<PanoramaData> clone = pano.clone();
  clone->finishChanges();
  Panorama byValue = pano.cloneWithoutObservers();
  byValue.finishChanges();
  EXPECT_TRUE(a.calls.empty());
  SrcPanoImage changed = clone->imageCopy(0);
  // The clone owns its images: a yaw of 99 set there must not show up in the source, which still
  // has 0.
  changed.setYaw(99);
  clone->setImageParameters(0, changed);
  EXPECT_EQ(pano.imageAt(0).getYaw(), 0.0);
  pano.finishChanges();
  EXPECT_FALSE(b.calls.empty());  // the source keeps both
}

TEST(Panorama, ClearAllKeepsBookkeeping) {
  Panorama pano;
  fill(pano, 2);
  pano.appendControlPoint(point(0, 1));
  PanoramaOptions options = pano.outputOptions();
  // A value other than the default of 2, so that the check below proves the options were reset.
  options.blender = 0;
  pano.assignOutputOptions(options);
  pano.clearAll();
  EXPECT_EQ(pano.getImageCount(), 0u);
  EXPECT_EQ(pano.getControlPointCount(), 0u);
  EXPECT_EQ(pano.outputOptions().blender, 2);
  EXPECT_FALSE(pano.optimizationPending());
  // The marks made by filling the document outlive the clearing, although neither index has an
  // image any more.
  EXPECT_EQ(pano.changedImages(), (UIntSet{0, 1}));
}

}  // namespace
