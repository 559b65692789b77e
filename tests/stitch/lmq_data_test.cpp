/*
 * Checks a photo store in which a photo's number is its place in path order, control points name
 * photos by number and image groups name them by path. The tests fill a fresh store with FakePhoto
 * objects, change it and read it back through the getters. Because adding or removing a photo
 * shifts the numbers behind it, points have to be renumbered while groups can stay as they are.
 */
#include "stitch/LmqData.h"

#include "photos/OriginalImage.h"

#include <gtest/gtest.h>

namespace {

// A photo object with a size and a path, without pixels in the cache.
class FakePhoto : public OriginalImage {
 public:
  // The size goes straight into the inherited fields, so it does not have to come from an image.
  FakePhoto(const char* path, int w, int h) {
    setFileName(path);
    m_width = w;
    m_height = h;
  }
};

// The coordinates are fillers: tests using this helper look only at the image numbers.
ZerivBase::ControlPoint cp(unsigned a, unsigned b) { return ZerivBase::ControlPoint(a, 1, 2, b, 3, 4); }

TEST(LmqData, EmptyAndSingleStore) {
  LmqData store;
  EXPECT_EQ(nullptr, store.GetFirstImage());
  EXPECT_FALSE(store.AllImagesSameSize());
  // Starting at 7 shows that the failing call really writes 0.
  double hfov = 7;
  EXPECT_FALSE(store.GetFirstImageHfov(hfov));
  EXPECT_EQ(0, hfov);
  wxArrayString paths;
  store.GetImagePaths(paths);
  EXPECT_TRUE(paths.IsEmpty());
  store.AddImage(new FakePhoto("/p/a.jpg", 10, 10));
  // A single photo does not count as "all the same size", although nothing contradicts it.
  EXPECT_FALSE(store.AllImagesSameSize());
}

TEST(LmqData, NumbersFollowPathOrderAndDuplicatesAreRefused) {
  LmqData store;
  ASSERT_TRUE(store.AddImage(new FakePhoto("/p/b.jpg", 10, 10)));
  ASSERT_TRUE(store.AddImage(new FakePhoto("/p/a.jpg", 10, 10)));
  ASSERT_TRUE(store.AddImage(new FakePhoto("/p/B.jpg", 10, 10)));
  // This photo lives on the stack, so the store must neither keep nor delete it when refusing it.
  // Its width of 5 lets the lookup below prove that the first a.jpg stayed.
  FakePhoto duplicate("/p/a.jpg", 5, 5);
  EXPECT_FALSE(store.AddImage(&duplicate));
  wxArrayString paths;
  store.GetImagePaths(paths);
  ASSERT_EQ(3u, paths.size());
  // Paths compare by character code: B (66) comes before a (97), so B.jpg and b.jpg are two
  // photos, not duplicates.
  EXPECT_EQ("/p/B.jpg", paths[0]);
  EXPECT_EQ("/p/a.jpg", paths[1]);
  EXPECT_EQ("/p/b.jpg", paths[2]);
  EXPECT_EQ(10, store.FindImage("/p/a.jpg")->getWidth());
  EXPECT_TRUE(store.AllImagesSameSize());
}

TEST(LmqData, PhotosAddedLaterJoinTheProjectsLens) {
  // Photos added to a project with a lens take it, whether they sort before the first photo
  // or after it; the first photo of an empty project keeps its own.
  LensSettings lens;
  lens.hfov = 43.6;
  lens.vfov = 33.4;
  lens.imageType = 2;
  lens.circleCentreX = 5;
  lens.circleCentreY = 6;
  lens.circleRadius = 4.5;
  // Here a.jpg sorts before m.jpg and becomes image 0, the one whose lens is then copied to all.
  // Had it not taken the project's lens on being added, its own values would replace that lens
  // everywhere.
  for (const char* added : {"/p/a.jpg", "/p/z.jpg"}) {
    SCOPED_TRACE(added);
    LmqData store;
    auto* own = new FakePhoto("/p/m.jpg", 10, 10);
    own->setHFOV(12);
    ASSERT_TRUE(store.AddImage(own));
    EXPECT_EQ(12, own->getHFOV());
    store.ApplyLensSettingsToAll(lens);
    ASSERT_TRUE(store.AddImage(new FakePhoto(added, 10, 10)));
    // What the frame does after every load: all photos take image 0's lens.
    for (const auto& entry : store.Images()) store.GetFirstImageLensSettings(entry.second);
    for (const auto& entry : store.Images()) {
      const OriginalImage* photo = entry.second;
      EXPECT_EQ(43.6, photo->getHFOV()) << entry.first;
      EXPECT_EQ(33.4, photo->getVFOV()) << entry.first;
      EXPECT_EQ(2, photo->getImageType()) << entry.first;
      EXPECT_EQ(4.5, photo->getCircleRadius()) << entry.first;
      EXPECT_EQ(5, photo->getCropInfo().circleCenterX) << entry.first;
    }
  }
}

TEST(LmqData, AddingAndRemovingImagesKeepsPointsOnTheirPhotos) {
  LmqData store;
  store.AddImage(new FakePhoto("/p/a.jpg", 10, 10));
  store.AddImage(new FakePhoto("/p/c.jpg", 10, 10));
  store.AddImage(new FakePhoto("/p/e.jpg", 10, 10));
  store.AddControlPoint(cp(0, 1));  // a-c
  store.AddControlPoint(cp(1, 2));  // c-e
  store.AddControlPoint(cp(0, 2));  // a-e
  // The new photo takes number 1, so c moves from 1 to 2 and e from 2 to 3. The point a-c goes
  // from (0, 1) to (0, 2), and c-e from (1, 2) to (2, 3).
  store.AddImage(new FakePhoto("/p/b.jpg", 10, 10));  // between a and c
  auto pts = store.GetControlPoints();
  EXPECT_EQ(0u, pts[0].image1);
  EXPECT_EQ(2u, pts[0].image2);
  EXPECT_EQ(2u, pts[1].image1);
  EXPECT_EQ(3u, pts[1].image2);
  // Both points touching c go with it. Photo e drops from 3 to 2, which turns a-e from (0, 3) into
  // (0, 2).
  store.RemoveImage("/p/c.jpg");
  pts = store.GetControlPoints();
  ASSERT_EQ(1u, pts.size());  // only a-e is left
  EXPECT_EQ(0u, pts[0].image1);
  EXPECT_EQ(2u, pts[0].image2);
  EXPECT_TRUE(store.autoMatch);  // the store does not change the flag itself
}

TEST(LmqData, RotateControlPointsQuarterTurn) {
  LmqData store;
  store.AddImage(new FakePhoto("/p/a.jpg", 300, 400));  // was 400 x 300
  store.AddControlPoint(ZerivBase::ControlPoint(0, 10, 20, 0, 10, 20));
  // A point (x, y) goes to (y, 400 - x), so (10, 20) becomes (20, 390). The 400 is the old width,
  // which is the photo's height by the time of this call. Both ends lie on this photo, so both
  // must turn.
  store.RotateControlPoints("/p/a.jpg", 90);
  // An unknown path must leave the points alone.
  store.RotateControlPoints("/p/none.jpg", 90);
  const auto p = store.GetControlPoints()[0];
  EXPECT_NEAR(20, p.x1, 1e-3);
  EXPECT_NEAR(390, p.y1, 1e-3);
  EXPECT_NEAR(20, p.x2, 1e-3);
  EXPECT_NEAR(390, p.y2, 1e-3);
}

TEST(LmqData, GroupsAndFlags) {
  LmqData store;
  store.AddImage(new FakePhoto("/p/a.jpg", 10, 10));
  store.AddImage(new FakePhoto("/p/b.jpg", 10, 10));
  store.imageGroups = {{"/p/a.jpg", "/p/b.jpg", "/p/x.jpg"}, {"/p/b.jpg"}};
  // A path without a photo keeps its place as -1, so the result stays in step with the group.
  const wxArrayInt g = store.GetGroupImageIndices(0);
  ASSERT_EQ(3u, g.size());
  EXPECT_EQ(0, g[0]);
  EXPECT_EQ(1, g[1]);
  EXPECT_EQ(-1, g[2]);
  EXPECT_TRUE(store.GetGroupImageIndices(2).IsEmpty());
  EXPECT_TRUE(store.GetGroupImageIndices(-1).IsEmpty());
  // Names are UTF-8, whatever the process locale says.
  auto* accentedPhoto = new FakePhoto("", 10, 10);
  accentedPhoto->setFileName(wxString::FromUTF8("/p/\xc3\xa9t\xc3\xa9.jpg"));
  store.AddImage(accentedPhoto);
  // The accented photo sorts last and has number 2; listing it first shows that indices follow the
  // group's order.
  store.imageGroups.push_back({"/p/\xc3\xa9t\xc3\xa9.jpg", "/p/a.jpg"});
  const wxArrayInt accented = store.GetGroupImageIndices(2);
  ASSERT_EQ(2u, accented.size());
  EXPECT_EQ(2, accented[0]);
  EXPECT_EQ(0, accented[1]);
  store.imageGroups.pop_back();
  store.RemoveImage(wxString::FromUTF8("/p/\xc3\xa9t\xc3\xa9.jpg"));

  store.AddControlPoint(cp(0, 1));
  EXPECT_TRUE(store.autoMatch);
  // Removing a point switches autoMatch off, while adding one leaves it on.
  store.RemoveControlPoint(0);
  EXPECT_FALSE(store.autoMatch);
  EXPECT_FALSE(store.RemoveControlPoint(5));
  store.autoMatch = true;
  store.Clear();
  EXPECT_TRUE(store.autoMatch);
  // Clear drops the photos but keeps the two groups.
  EXPECT_EQ(2u, store.imageGroups.size());
  EXPECT_EQ(0u, store.ImageCount());
}

}  // namespace
