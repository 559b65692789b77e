// finishChanges: crop modes, centred crops, observers (also ones that detach
// themselves while they are told), dirty flags.
#include <gtest/gtest.h>

#include "panorama_fixtures.h"

using namespace ZerivBase;
using namespace testing_panodata;

namespace {

// Changes from building the document are finished before the observer is attached, so its log
// holds what later calls cause. With no image marked, finishChanges still reports the panorama and
// sets the dirty flag again.
TEST(FinishChanges, ObserversHearOfMarksOnly) {
  Panorama pano;
  fill(pano, 5);
  pano.finishChanges();
  RecordingObserver observer;
  pano.attachObserver(&observer);
  pano.setDirty(false);
  pano.finishChanges();
  EXPECT_EQ(observer.calls, std::vector<std::string>{"panorama"});
  EXPECT_TRUE(pano.isDirty());

  observer.calls.clear();
  pano.markImageChanged(7);  // not an image: dropped
  pano.markImageChanged(2);
  pano.finishChanges();
  EXPECT_EQ(observer.calls, (std::vector<std::string>{"images", "panorama"}));
  EXPECT_EQ(observer.lastChanged, UIntSet{2});
  EXPECT_TRUE(pano.changedImages().empty());
  EXPECT_FALSE(pano.forcesUpdate());
}

TEST(FinishChanges, CropModesFromTheCropRectangle) {
  struct Case { int projection; vigra::Rect2D crop; int mode; };
  // Each case asks for mode 1, so an expected 0 or 2 shows that the mode was chosen again. A crop
  // equal to the whole 400 by 300 image becomes 0, and so does {10, 10, 5, 300}, whose right edge
  // lies left of its left edge; projections 2 and 20 turn a real crop into 2.
  const Case cases[] = {
      {0, {0, 0, 400, 300}, 0}, {0, {10, 10, 400, 300}, 1}, {2, {10, 10, 400, 300}, 2},
      {20, {10, 10, 400, 300}, 2}, {0, {10, 10, 5, 300}, 0},
  };
  for (const Case& c : cases) {
    Panorama pano;
    fill(pano, 1);
    SrcPanoImage img = pano.imageCopy(0);
    img.setProjection(c.projection);
    img.setCropMode(1);
    img.setCropRect(c.crop);
    pano.setImageParameters(0, img);
    pano.finishChanges();
    EXPECT_EQ(pano.imageAt(0).getCropMode(), c.mode) << c.projection;
    if (c.mode == 0) {
      EXPECT_EQ(pano.imageAt(0).getCropRect(), vigra::Rect2D(0, 0, 400, 300));
    }
  }
}

TEST(FinishChanges, AutoCentredCropsFollowTheLensCentre) {
  Panorama pano;
  for (int i = 0; i < 3; ++i) {
    SrcPanoImage img = photo("p" + std::to_string(i));
    img.setSize(vigra::Size2D(1000, 800));
    img.setCropMode(1);
    img.setCropRect(vigra::Rect2D(100, 50, 801, 651));
    img.setAutoCenterCrop(true);
    pano.appendImage(img);
  }
  pano.linkRadialDistortionCenterShift(0, 1);
  SrcPanoImage first = pano.imageCopy(0);
  first.setRadialDistortionCenterShift(DoublePoint(3.5, -2.5));
  pano.setImageParameters(0, first);
  // Worked through: the 1000 by 800 image has its middle at (500, 400), and the shift (3.5, -2.5)
  // rounded away from zero moves it to (504, 397). Half of the 701 by 601 crop, cut to whole
  // pixels, is 350 by 300, so the box runs from 154 to 854 and from 97 to 697.
  EXPECT_EQ(pano.centredCropRect(0), vigra::Rect2D(154, 97, 854, 697));
  pano.finishChanges();
  pano.markImageChanged(0);
  RecordingObserver observer;
  pano.attachObserver(&observer);
  pano.finishChanges();
  EXPECT_EQ(pano.imageAt(0).getCropRect(), vigra::Rect2D(154, 97, 854, 697));
  EXPECT_EQ(pano.imageAt(1).getCropRect(), vigra::Rect2D(154, 97, 854, 697));
  // Only image 0 was marked; image 1 joins because it shares the centre shift, while the unlinked
  // image 2 stays out.
  EXPECT_EQ(observer.lastChanged, (UIntSet{0, 1}));

  SrcPanoImage uncropped = photo("u");
  EXPECT_EQ(pano.centredCropRect(pano.appendImage(uncropped)), vigra::Rect2D(0, 0, 0, 0));
}

// Observers that detach themselves (or another observer) while they are told.
class DetachingObserver : public PanoramaObserver {
 public:
  DetachingObserver(Panorama& pano, PanoramaObserver* victim) : pano(pano), victim(victim) {}
  void onPanoramaChanged(PanoramaData&) override {
    ++told;
    pano.detachObserver(this);
    // The victim may have detached itself already, or may do so later in the same walk, so
    // detachObserver has to accept an observer that is no longer attached.
    if (victim) pano.detachObserver(victim);
  }
  Panorama& pano;
  PanoramaObserver* victim;
  int told = 0;
};

// Mended fault: detaching during the walk invalidated the walk over the set.
TEST(FinishChanges, ObserversMayDetachWhileTheyAreTold) {
  Panorama pano;
  std::vector<std::unique_ptr<DetachingObserver>> observers;
  for (int i = 0; i < 8; ++i) {
    observers.push_back(std::make_unique<DetachingObserver>(pano, nullptr));
    pano.attachObserver(observers.back().get());
  }
  for (int i = 0; i < 8; i += 2) observers[i]->victim = observers[i + 1].get();
  pano.finishChanges();
  for (const auto& o : observers) EXPECT_EQ(o->told, 1);  // the walk is over a copy
  pano.finishChanges();
  for (const auto& o : observers) EXPECT_EQ(o->told, 1);  // all detached now
}

TEST(FinishChanges, SetImageActive) {
  Panorama pano;
  fill(pano, 3);
  pano.linkActive(0, 2);
  pano.finishChanges();
  pano.setImageActive(0, false);
  EXPECT_FALSE(pano.imageAt(2).getActive());
  // Image 2 goes inactive through its link, but the mark is set for the named image alone.
  EXPECT_EQ(pano.changedImages(), UIntSet{0});
}

}  // namespace
