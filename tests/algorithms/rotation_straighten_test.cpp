#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/basic/RotatePanorama.h"
#include "algorithms/basic/StraightenPanorama.h"
#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;

constexpr double deg = M_PI / 180.0;

double normalizedYawForRing(unsigned int i, int count) {
  const double yaw = 360.0 * i / count;
  return yaw > 180 ? yaw - 360 : yaw;
}

// A ring of level photos, yaw 0, 45, ... 315.
void ring(Panorama& pano, int count = 8) {
  for (int i = 0; i < count; ++i) {
    SrcPanoImage img;
    img.setSize(vigra::Size2D(400, 300));
    img.setYaw(normalizedYawForRing(i, count));
    pano.appendImage(img);
  }
}

// The up direction of each photo's horizontal axis: z of the second column, 0 when level.
double maxTilt(const Panorama& pano) {
  double worst = 0;
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
    const SrcPanoImage& img = pano.imageAt(i);
    RotationMatrix3 m;
    m.setRotation(img.getYaw() * deg, img.getPitch() * deg, img.getRoll() * deg);
    worst = std::max(worst, std::fabs(m.column(1).z));
  }
  return worst;
}

RotationMatrix3 tilt(const Vector3D& axis, double degrees) {
  RotationMatrix3 r;
  r.setAxisAngle(axis, -degrees * deg);
  return r;
}

TEST(StraightenPanorama, LevelsATiltedRing) {
  const Vector3D axes[] = {Vector3D(1, 2, 0), Vector3D(0, 1, 0.3), Vector3D(-1, 0.5, 2)};
  for (const Vector3D& axis : axes) {
    Panorama pano;
    ring(pano);
    RotatePanorama(pano, tilt(axis, 25)).run();
    ASSERT_GT(maxTilt(pano), 0.1);
    RotationMatrix3 zero;
    zero.setZero();
    StraightenPanorama straighten(pano, zero);
    EXPECT_TRUE(straighten.run());
    EXPECT_LT(maxTilt(pano), 1e-6) << axis.x << " " << axis.y << " " << axis.z;
    for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
      EXPECT_NEAR(pano.imageAt(i).getPitch(), 0, 1e-6);
      EXPECT_NEAR(pano.imageAt(i).getRoll(), 0, 1e-6);  // never upside down
    }
  }
}

TEST(StraightenPanorama, LevelPanoramaKeepsItsAngles) {
  Panorama pano;
  ring(pano);
  const RotationMatrix3 r = StraightenPanorama::computeUprightRotation(pano);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.m[i][j], i == j ? 1 : 0, 1e-12);
  RotationMatrix3 zero;
  zero.setZero();
  StraightenPanorama(pano, zero).run();
  for (unsigned int i = 0; i < pano.getImageCount(); ++i)
    EXPECT_NEAR(pano.imageAt(i).getYaw(), normalizedYawForRing(i, 8), 1e-9);
}

TEST(StraightenPanorama, TranslatedOrEmptyPanoramaIsLeftAlone) {
  Panorama pano;
  ring(pano);
  RotatePanorama(pano, tilt(Vector3D(1, 0, 0), 10)).run();
  SrcPanoImage moved = pano.imageCopy(3);
  moved.setZ(0.25);
  pano.setImageParameters(3, moved);
  const double before = pano.imageAt(0).getPitch();
  RotationMatrix3 zero;
  zero.setZero();
  EXPECT_TRUE(StraightenPanorama(pano, zero).run());
  EXPECT_EQ(pano.imageAt(0).getPitch(), before);

  Panorama empty;
  EXPECT_TRUE(StraightenPanorama(empty, zero).run());
}

TEST(RotatePanorama, LinkedAnglesFollowTheEarlierImage) {
  Panorama pano;
  ring(pano, 4);
  pano.linkYaw(0, 2);  // image 2 takes image 0's yaw 0
  const RotationMatrix3 r = tilt(Vector3D(0, 0, 1), 30);
  RotatePanorama rotate(pano, r);
  EXPECT_TRUE(rotate.changesPanorama());
  EXPECT_TRUE(rotate.run());
  // +30 degrees about the vertical axis takes 30 from every yaw; image 2 follows image 0 and
  // is not turned a second time.
  EXPECT_NEAR(pano.imageAt(0).getYaw(), -30, 1e-9);
  EXPECT_NEAR(pano.imageAt(1).getYaw(), 60, 1e-9);
  EXPECT_NEAR(pano.imageAt(2).getYaw(), -30, 1e-9);
  EXPECT_NEAR(pano.imageAt(3).getYaw(), -120, 1e-9);
}

}  // namespace

namespace {

// Photos that all share one horizontal axis leave the up direction undetermined: the
// straightening must keep the panorama as it is instead of tipping it by up to 90 degrees.
TEST(StraightenPanorama, PhotosSharingOneAxisKeepTheirAngles) {
  struct Shot {
    double yaw, pitch, roll;
  };
  struct Case {
    const char* name;
    std::vector<Shot> shots;
  } cases[] = {
      {"one photo twice", {{30, 10, 5}, {30, 10, 5}}},
      {"a level photo twice", {{0, 0, 0}, {0, 0, 0}}},
      {"a tilted photo three times", {{-120, -40, 20}, {-120, -40, 20}, {-120, -40, 20}}},
      {"a single photo", {{15, -5, 2}}},
      // The optimiser leaves copies of one photo a fraction of a degree apart.
      {"one photo twice, a little apart", {{0, 0, 0}, {0.05, 0.02, -0.03}}},
      {"one photo twice, a third of a degree apart", {{10, 0, 0}, {10.02, 0.01, 0.3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panorama pano;
    for (const Shot& s : c.shots) {
      SrcPanoImage img;
      img.setSize(vigra::Size2D(400, 300));
      img.setYaw(s.yaw);
      img.setPitch(s.pitch);
      img.setRoll(s.roll);
      pano.appendImage(img);
    }
    RotationMatrix3 zero;
    zero.setZero();
    EXPECT_TRUE(StraightenPanorama(pano, zero).run());
    for (unsigned int i = 0; i < pano.getImageCount(); ++i) {
      EXPECT_NEAR(pano.imageAt(i).getYaw(), c.shots[i].yaw, 1e-9);
      EXPECT_NEAR(pano.imageAt(i).getPitch(), c.shots[i].pitch, 1e-9);
      EXPECT_NEAR(pano.imageAt(i).getRoll(), c.shots[i].roll, 1e-9);
    }
  }
}

}  // namespace

namespace {

// The world's up in the panorama after straightening photos placed relative to one of them,
// as the optimiser leaves them: true poses (yaw, pitch, roll) in degrees.
struct Shot {
  double yaw, pitch, roll;
};

RotationMatrix3 rotationOf(const Shot& s) {
  RotationMatrix3 m;
  m.setRotation(s.yaw * deg, s.pitch * deg, s.roll * deg);
  return m;
}

RotationMatrix3 transposed(const RotationMatrix3& a) {
  RotationMatrix3 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m[i][j] = a.m[j][i];
  return t;
}

// The panorama's frame against the world's after straightening photos placed as seen from
// photo `first` (it at yaw, pitch and roll 0), as the optimiser leaves them.
RotationMatrix3 frameAfterStraightening(const std::vector<Shot>& truth, unsigned first) {
  Panorama pano;
  const RotationMatrix3 toFirst = transposed(rotationOf(truth[first]));
  for (const Shot& s : truth) {
    const EulerAngles a = toFirst.multiply(rotationOf(s)).toEulerAngles();
    SrcPanoImage img;
    img.setSize(vigra::Size2D(300, 400));
    img.setYaw(a.yaw / deg);
    img.setPitch(a.pitch / deg);
    img.setRoll(a.roll / deg);
    pano.appendImage(img);
  }
  RotationMatrix3 zero;
  zero.setZero();
  EXPECT_TRUE(StraightenPanorama(pano, zero).run());
  const SrcPanoImage& placed = pano.imageAt(0);
  return rotationOf({placed.getYaw(), placed.getPitch(), placed.getRoll()}).multiply(transposed(rotationOf(truth[0])));
}

struct LonLat {
  double lon, lat;  // degrees in the panorama
};

// Where the world direction at azimuth and elevation (degrees) shows in the panorama.
LonLat shownAt(const RotationMatrix3& frame, double azimuth, double elevation) {
  const Vector3D w(std::cos(elevation * deg) * std::cos(azimuth * deg), std::cos(elevation * deg) * std::sin(azimuth * deg),
                   std::sin(elevation * deg));
  const double x = frame.m[0][0] * w.x + frame.m[0][1] * w.y + frame.m[0][2] * w.z;
  const double y = frame.m[1][0] * w.x + frame.m[1][1] * w.y + frame.m[1][2] * w.z;
  const double z = frame.m[2][0] * w.x + frame.m[2][1] * w.y + frame.m[2][2] * w.z;
  return {std::atan2(y, x) / deg, std::asin(std::clamp(z, -1.0, 1.0)) / deg};
}

// Photos that all share one horizontal axis (a vertical column) once took the first photo as
// level and tipped the panorama by its pitch. Nothing in the poses tells how high the column's
// middle was shot: it ends level, its horizontal axis on the horizon as well, whichever photo
// the optimiser took as level.
TEST(StraightenPanorama, AColumnStandsUprightWhicheverPhotoComesFirst) {
  struct Case {
    const char* name;
    std::vector<Shot> shots;
    double within;  // degrees
  } cases[] = {
      {"six portraits, pitch -60 to +65", {{0, -60, 0}, {0, -35, 0}, {0, -10, 0}, {0, 15, 0}, {0, 40, 0}, {0, 65, 0}}, 0.01},
      {"by hand", {{1.5, -60, 0.8}, {-0.5, -34, -0.6}, {2.2, -11, 0.4}, {0.3, 16, -1}, {-1.8, 41, 0.7}, {0.9, 64, 0.2}}, 1},
      {"two photos", {{0, 5, 0}, {0, 35, 0}}, 0.01},
      {"looking down", {{30, -80, 0}, {30, -55, 0}, {30, -30, 0}}, 0.01},
  };
  for (const Case& c : cases)
    for (unsigned first = 0; first < c.shots.size(); ++first) {
      SCOPED_TRACE(std::string(c.name) + ", first photo " + std::to_string(first));
      const RotationMatrix3 frame = frameAfterStraightening(c.shots, first);
      double middle = 0, yaw = 0;
      for (const Shot& s : c.shots) {
        middle += s.pitch / c.shots.size();
        yaw += s.yaw / c.shots.size();
      }
      EXPECT_NEAR(0, shownAt(frame, -yaw, middle).lat, c.within) << "the middle";
      EXPECT_NEAR(0, shownAt(frame, 90 - yaw, 0).lat, c.within) << "the horizontal axis";
    }
}

}  // namespace
