// A cube save stitches a sphere and cuts the faces out of it: the face the export dialog shows
// has to survive the way there and back, at every size the dialog lets through.
#include <gtest/gtest.h>

#include "publish/CubeFaceSize.h"
#include "ui/CExportPanoDlg.h"

using namespace cube_face_size;

namespace {

TEST(CubeFaceSize, TheSphereOfACubeSaveGivesBackTheFaceShown) {
  struct Case {
    int face;
    int sphere;  // the lowest sphere height whose faces are `face`
  } cases[] = {
      {CExportPanoDlg::kMinHeight, 34},
      {21, 35},
      {22, 37},
      {466, 777},  // was 776, whose faces are 465
      {600, 1000},
      {799, 1332},  // was 1331, whose faces are 798
      {1000, 1667},
      {1200, 2000},
      {1273, 2122},
      {11999, 19999},
      {CExportPanoDlg::kMaxCubeFace, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    EXPECT_EQ(c.sphere, sphereForFace(c.face));
    EXPECT_EQ(c.face, faceOfSphere(sphereForFace(c.face)));
  }
}

TEST(CubeFaceSize, EveryFaceTheDialogAllowsComesBackFromTheLowestSphere) {
  for (int face = CExportPanoDlg::kMinHeight; face <= CExportPanoDlg::kMaxCubeFace; ++face) {
    const int sphere = sphereForFace(face);
    ASSERT_EQ(face, faceOfSphere(sphere)) << "face " << face;
    ASSERT_LT(faceOfSphere(sphere - 1), face) << "face " << face << ": a lower sphere would do";
    ASSERT_LE(sphere, CExportPanoDlg::kMaxSphereHeight) << "face " << face;
  }
}

TEST(CubeFaceSize, ConversionsKeepTheirOwnRule) {
  // Sphere to cube and back as the conversions have always sized them.
  EXPECT_EQ(1200, faceOfSphere(2000));
  EXPECT_EQ(1999, sphereOfFace(1200));
  EXPECT_EQ(465, faceOfSphere(776));
  // No face, or one no sphere of int height gives: no sphere either.
  EXPECT_EQ(0, sphereForFace(0));
  EXPECT_EQ(0, sphereForFace(-5));
  EXPECT_EQ(0, sphereForFace(2000000000));
  EXPECT_EQ(2, sphereForFace(1));
}

}  // namespace
