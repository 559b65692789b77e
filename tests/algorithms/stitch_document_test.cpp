#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "panodata/ImageVariableGroup.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/utils.h"

namespace {

using namespace ZerivBase;

class CaptureToolkitLog {
 public:
  CaptureToolkitLog()
      : old_(zeriv_utils::setToolkitLogSink([this](zeriv_utils::LogLevel, const std::string& line) {
          lines.push_back(line);
        })) {}
  ~CaptureToolkitLog() { zeriv_utils::setToolkitLogSink(old_); }
  std::vector<std::string> lines;

 private:
  zeriv_utils::ToolkitLogSink old_;
};

StitchInput photos(int count, int lensType, int width = 2000, int height = 1600) {
  StitchInput in;
  for (int i = 0; i < count; ++i) in.fileNames.push_back("photo" + std::to_string(i) + ".jpg");
  in.cropBlock = {1, 2, 3, 1000.7, 800.2, 700.9};
  in.width = width;
  in.height = height;
  in.hfov = 120.f;
  in.lensType = lensType;
  return in;
}

// Steps with known outcomes; centring sees nothing, so it leaves the yaws alone.
StitchOptimizerSteps quietSteps(double scale = 1.0) {
  StitchOptimizerSteps steps;
  steps.panoramaScale = [scale](const PanoramaData&) { return scale; };
  steps.optimize = [](PanoramaData&) {};
  steps.errorStats = [](const PanoramaData&) { return ControlPointErrorStats{0.5, 4.0, 1.5, 0.25}; };
  steps.coverage = [](const PanoramaData&, const UIntSet&) {
    return CoverageMask(coverageWidth, coverageHeight, static_cast<unsigned char>(0));
  };
  return steps;
}

TEST(StitchDocument, LoadsOneLensWithTheCircleCrop) {
  CaptureToolkitLog log;
  CPVector points{ControlPoint(0, 1, 2, 1, 3, 4), ControlPoint(1, 5, 6, 2, 7, 8)};
  StitchInput in = photos(3, 0);
  in.controlPoints = &points;
  StitchPanorama pano;
  pano.LoadImagesAndPoints(in);

  ASSERT_EQ(pano.getImageCount(), 3u);
  EXPECT_EQ(pano.getControlPointCount(), 2u);
  EXPECT_EQ(pano.cropBlock, in.cropBlock);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("corp info: left=299,top=99,right=1701,bottom=1501"), std::string::npos);
  const ConstLensStackGroups groups(pano);
  for (unsigned int i = 0; i < 3; ++i) {
    const SrcPanoImage& img = pano.imageAt(i);
    EXPECT_EQ(img.getFilename(), in.fileNames[i]);
    EXPECT_EQ(img.getCropRect(), vigra::Rect2D(299, 99, 1701, 1501));
    EXPECT_EQ(img.getCropFactor(), 1.0);
    EXPECT_EQ(img.getHFOV(), 120.0);
    EXPECT_EQ(img.getSize(), vigra::Size2D(2000, 1600));
    EXPECT_EQ(groups.getLenses().partOfImage(i), 0u);
  }
  SrcPanoImage changed = pano.imageCopy(1);
  changed.setHFOV(90);
  pano.setImageParameters(1, changed);
  EXPECT_EQ(pano.imageAt(2).getHFOV(), 90.0);  // one lens
}

TEST(StitchDocument, ProjectionAndCropByLensType) {
  struct Case {
    int lensType, projection, cropMode;
  } cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 2, 2}, {3, 3, 1}, {4, 0, 0}, {5, 2, 2}, {6, 0, 0}};
  for (const Case& c : cases) {
    StitchPanorama pano;
    pano.LoadImagesAndPoints(photos(1, c.lensType));
    EXPECT_EQ(pano.imageAt(0).getProjection(), c.projection) << c.lensType;
    EXPECT_EQ(pano.imageAt(0).getCropMode(), c.cropMode) << c.lensType;
  }
}

TEST(StitchDocument, OptimizeSizesThePanoramaAndStoresTheStatistics) {
  StitchPanorama pano(quietSteps(0.1));
  pano.LoadImagesAndPoints(photos(2, 0));
  pano.Optimize();
  EXPECT_EQ(pano.outputOptions().projection, 2);
  EXPECT_EQ(pano.outputOptions().width, 3000u);
  EXPECT_EQ(pano.outputOptions().height, 1500u);
  EXPECT_EQ(pano.cpErrorMin, 0.5);
  EXPECT_EQ(pano.cpErrorMax, 4.0);
  EXPECT_EQ(pano.cpErrorMean, 1.5);
  EXPECT_EQ(pano.cpErrorVariance, 0.25);
}

TEST(StitchDocument, OptimizeWithTheEngineSteps) {
  // An equirectangular photo of 3000 x 1500 pixels over 360 degrees has a tenth of the
  // resolution of a 30000 pixel panorama.
  StitchPanorama pano;
  pano.LoadImagesAndPoints(photos(1, 1, 3000, 1500));
  SrcPanoImage img = pano.imageCopy(0);
  img.setProjection(4);
  img.setHFOV(360);
  pano.setImageParameters(0, img);
  pano.Optimize();
  EXPECT_EQ(pano.outputOptions().width, 3000u);
  EXPECT_EQ(pano.outputOptions().height, 1500u);
  // No control points: the statistics keep their starting values.
  EXPECT_EQ(pano.cpErrorMin, 1000000.0);
  EXPECT_EQ(pano.cpErrorMax, 0.0);
}

TEST(StitchDocument, GroupsImagesByTheirPoints) {
  CPVector points{ControlPoint(0, 1, 2, 1, 3, 4), ControlPoint(3, 5, 6, 2, 7, 8), ControlPoint(1, 5, 6, 0, 7, 8)};
  StitchInput in = photos(4, 0);
  in.controlPoints = &points;
  StitchPanorama pano;
  pano.LoadImagesAndPoints(in);
  pano.GroupImagesByPoints();
  const std::vector<std::vector<std::string>> expected{{"photo0.jpg", "photo1.jpg"},
                                                       {"photo1.jpg", "photo0.jpg"},
                                                       {"photo2.jpg", "photo3.jpg"},
                                                       {"photo3.jpg", "photo2.jpg"}};
  EXPECT_EQ(pano.neighbourNameLists, expected);
  EXPECT_EQ(pano.imageGroups, (std::vector<UIntSet>{{0, 1}, {2, 3}}));
}

TEST(StitchDocument, OptimizeUndoesTheTurnOfTurnedPhotos) {
  struct Case {
    const char* name;
    float roll;
    int turn;
    float expectedRoll;
    bool onItsSide;
  } cases[] = {
      {"roll 10, turned 100", 10, 100, -90, true},
      {"roll 175, turned -10", 175, -10, -175, false},
      {"not turned", 30, 0, 30, false},
  };
  for (const Case& c : cases) {
    // A level ring with a common roll: straightening finds the up direction (0, 0, 1) and
    // leaves the angles as they are; without control points the optimiser has nothing to do.
    StitchPanorama pano;
    pano.LoadImagesAndPoints(photos(4, 2));
    for (unsigned int i = 0; i < 4; ++i) {
      SrcPanoImage img = pano.imageCopy(i);
      img.setYaw(i * 90.0 - 90);
      img.setRoll(c.roll);
      pano.setImageParameters(i, img);
    }
    pano.rotationByName["photo0.jpg"] = c.turn;
    pano.Optimize();

    const SrcPanoImage& first = pano.imageAt(0);
    EXPECT_NEAR(first.getRoll(), c.expectedRoll, 1e-4) << c.name;
    EXPECT_NEAR(pano.imageAt(1).getRoll(), c.roll, 1e-6) << c.name << ": a photo missing from the map";
    if (c.onItsSide) {
      EXPECT_EQ(first.getSize(), vigra::Size2D(1600, 2000)) << c.name;
      EXPECT_NEAR(first.getHFOV(), 1600.0 * 120 / 2000, 1e-9) << c.name;
      // Read as stored, the photo held turned is turned a quarter clockwise.
      const DoublePoint centre(1600 - 800.2, 1000.7);
      EXPECT_DOUBLE_EQ(pano.cropBlock[3], centre.x) << c.name;
      EXPECT_DOUBLE_EQ(pano.cropBlock[4], centre.y) << c.name;
      const int cx = static_cast<int>(centre.x - 700.9), cy = static_cast<int>(centre.y - 700.9);
      EXPECT_EQ(first.getCropRect().left(), cx) << c.name;
      EXPECT_EQ(first.getCropRect().top(), cy) << c.name;
    } else {
      EXPECT_EQ(first.getSize(), vigra::Size2D(2000, 1600)) << c.name;
      EXPECT_EQ(first.getHFOV(), 120.0) << c.name;
      EXPECT_EQ(pano.cropBlock[3], 1000.7) << c.name;
    }
  }
}

// A circular fisheye photo turned before stitching: the crop lands on the circle where the
// sensor has it, whichever way each photo was turned. The circle is found on the first photo as
// held, so the photos of a set turned unlike the first one find it through the first one's turn.
TEST(StitchDocument, TheCircleCropTurnsWithThePhoto) {
  // Stored 2000 x 1600 with the circle off the centre at (1050.5, 830.5); held turned counter-
  // clockwise by the degrees, the circle is where the held picture shows it.
  struct Held {
    int width, height;
    double x, y;
  };
  const auto heldBy = [](int turn) {
    switch (turn) {
      case 90: return Held{1600, 2000, 830.5, 949.5};
      case 180: return Held{2000, 1600, 949.5, 769.5};
      case 270: return Held{1600, 2000, 769.5, 1050.5};
      default: return Held{2000, 1600, 1050.5, 830.5};
    }
  };
  const int cases[][2] = {{0, 0},   {90, 90}, {180, 180}, {270, 270},  // each photo turned alike
                          {180, 0}, {0, 180}, {270, 90},  {90, 270}};  // a set of mixed turns
  for (const auto& turns : cases) {
    SCOPED_TRACE(std::to_string(turns[0]) + ", " + std::to_string(turns[1]));
    const Held held = heldBy(turns[0]);
    StitchInput in = photos(2, 2, held.width, held.height);
    in.cropBlock = {0, 0, 0, held.x, held.y, 700.25};
    StitchPanorama pano(quietSteps());
    pano.LoadImagesAndPoints(in);
    for (unsigned int i = 0; i < 2; ++i) pano.rotationByName[in.fileNames[i]] = turns[i];
    pano.Optimize();
    for (unsigned int i = 0; i < 2; ++i) {
      EXPECT_EQ(vigra::Size2D(2000, 1600), pano.imageAt(i).getSize()) << i;
      EXPECT_EQ(vigra::Rect2D(350, 130, 1750, 1530), pano.imageAt(i).getCropRect()) << i;
    }
    EXPECT_DOUBLE_EQ(1050.5, pano.cropBlock[3]);
    EXPECT_DOUBLE_EQ(830.5, pano.cropBlock[4]);
  }
}

TEST(StitchDocument, StitchParamRoundTrip) {
  StitchPanorama source(quietSteps());
  source.LoadImagesAndPoints(photos(3, 3));
  for (unsigned int i = 0; i < 3; ++i) {
    SrcPanoImage img = source.imageCopy(i);
    img.setYaw(10.5 * i);
    img.setPitch(-3.25 * i);
    img.setRoll(1.5 + i);
    for (const char* name : {"a", "b", "c", "d", "e", "g", "t"}) img.setVar(name, 0.01 * (i + 1) + name[0] * 1e-4);
    source.setImageParameters(i, img);
  }
  StitchParam saved;
  ASSERT_TRUE(source.GetStitchParam(saved));
  ASSERT_EQ(saved.positions.size(), 3u);
  EXPECT_EQ(saved.VFOV, 180.f);
  EXPECT_EQ(saved.IMAGETYPE, 3);

  StitchPanorama target(quietSteps());
  target.LoadImagesAndPoints(photos(3, 1));  // uncropped rectilinear
  ASSERT_TRUE(target.ApplyStitchParam(saved));
  for (unsigned int i = 0; i < 3; ++i) {
    const SrcPanoImage& a = source.imageAt(i);
    const SrcPanoImage& b = target.imageAt(i);
    EXPECT_EQ(b.getProjection(), 3);
    EXPECT_EQ(b.getCropMode(), a.getCropMode());
    EXPECT_EQ(b.getCropRect(), a.getCropRect());
    EXPECT_EQ(b.getHFOV(), a.getHFOV());
    for (const char* name : {"y", "p", "r", "a", "b", "c", "d", "e", "g", "t"})
      EXPECT_EQ(static_cast<float>(b.getVar(name)), static_cast<float>(a.getVar(name))) << name << " " << i;
  }
}

// Photos stored on their side, the first one shot straight up or down: the set saved from the
// optimised document gives the photos the same sizes and fields of view again. At a pole the
// roll a set holds says nothing of how the file lies.
TEST(StitchDocument, StitchParamOfTurnedPhotosWithTheFirstAtAPole) {
  const struct {
    const char* name;
    double pitch, roll;
  } firsts[] = {{"zenith", 90, 40}, {"nadir", -90, -120}, {"level", 0, 0}};
  for (const auto& first : firsts)
    for (int turn : {90, 270, 180}) {
      SCOPED_TRACE(std::string(first.name) + ", turned " + std::to_string(turn));
      // Held portrait 1600 x 2000 (or landscape when turned upside down).
      const bool side = turn != 180;
      const StitchInput in = photos(3, 0, side ? 1600 : 2000, side ? 2000 : 1600);
      const auto load = [&](StitchPanorama& pano) {
        pano.LoadImagesAndPoints(in);
        for (const std::string& name : in.fileNames) pano.rotationByName[name] = turn;
      };
      StitchPanorama source(quietSteps());
      load(source);
      for (unsigned int i = 0; i < 3; ++i) {
        SrcPanoImage img = source.imageCopy(i);
        img.setYaw(40.0 * i);
        img.setPitch(i == 0 ? first.pitch : 10.0);
        img.setRoll(i == 0 ? first.roll : 0.0);
        source.setImageParameters(i, img);
      }
      source.Optimize();
      StitchParam saved;
      ASSERT_TRUE(source.GetStitchParam(saved));

      StitchPanorama target(quietSteps());
      load(target);
      ASSERT_TRUE(target.ApplyStitchParam(saved));
      for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(vigra::Size2D(2000, 1600), target.imageAt(i).getSize()) << i;
        EXPECT_NEAR(source.imageAt(i).getHFOV(), target.imageAt(i).getHFOV(), 1e-4) << i;
        EXPECT_NEAR(source.imageAt(i).getRoll(), target.imageAt(i).getRoll(), 1e-3) << i;
      }
    }
}

TEST(StitchDocument, StitchParamForOtherImageCountChangesNothing) {
  StitchPanorama pano(quietSteps());
  pano.LoadImagesAndPoints(photos(2, 0));
  StitchParam p;
  p.positions.resize(3);
  p.positions[1].yaw = 50;
  p.HFOV = 33;
  EXPECT_FALSE(pano.ApplyStitchParam(p));
  p.positions.resize(1);
  EXPECT_FALSE(pano.ApplyStitchParam(p));
  EXPECT_EQ(pano.imageAt(1).getYaw(), 0.0);
  EXPECT_EQ(pano.imageAt(0).getHFOV(), 120.0);

  StitchPanorama empty(quietSteps());
  StitchParam untouched;
  EXPECT_FALSE(empty.GetStitchParam(untouched));
  EXPECT_TRUE(untouched.positions.empty());
}

}  // namespace
