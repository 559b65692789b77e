// What the stitch remaps of a TIFF photo is what the program shows of it: its Orientation tag
// read once and applied alike when it is loaded and when the file is remapped, and min-is-white
// grey read white high on both roads.
#include "orientation_test_support.h"

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "stitch/steps/MosaicLayerWriter.h"
#include "stitch/steps/RemapRun.h"

#include <tiffio.h>
#include <unistd.h>
#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orientation_test::Difference;
using orientation_test::differenceOf;
using orientation_test::storedFor;
using orientation_test::TiffColour;
using orientation_test::writeTiff;

bool samePixels(const wxImage& a, const wxImage& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  return std::equal(a.GetData(), a.GetData() + std::size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

class RemapOrientation : public orientation_test::PortraitFixture {
 protected:
  // The one layer the stitch run writes for the photo, with no optimisation: the photo where
  // its held picture puts it.
  // pose: yaw, pitch and roll of the photo as held, in degrees.
  std::string remapped(OriginalImage& photo, const std::string& as, const std::array<double, 3>& pose = {}) {
    ZerivBase::StitchOptimizerSteps steps = ZerivBase::defaultStitchOptimizerSteps();
    steps.optimize = [](ZerivBase::PanoramaData&) {};
    StitchPanorama document(steps);
    const std::string name = photo.GetFileName().utf8_string();
    document.rotationByName[name] = photo.getRotationAngle();
    StitchInput in;
    in.fileNames = {name};
    in.width = photo.getWidth();
    in.height = photo.getHeight();
    in.hfov = 50.f;
    in.lensType = 1;  // uncropped
    document.LoadImagesAndPoints(in);
    ZerivBase::SrcPanoImage placed = document.imageCopy(0);
    placed.setYaw(pose[0]);
    placed.setPitch(pose[1]);
    placed.setRoll(pose[2]);
    document.setImageParameters(0, placed);
    document.Optimize();
    const std::string prefix = (dir / as).string();
    std::string reason;
    EXPECT_EQ(0, RunRemap(document, 600, 2, prefix, nullptr, MosaicLayerWriter(), reason)) << reason;
    return prefix + "0000.tif";
  }

};

// Every orientation code in every layout: the toolkit's handler flips some layouts by some codes
// and leaves others, grey with alpha among them, as stored.
TEST_F(RemapOrientation, TheStitchRemapsTheTiffPhotoAsItIsShown) {
  const struct {
    TiffColour colour;
    const char* name;
    bool rgb;
    const char* mode = "w";
  } layouts[] = {{TiffColour::Rgb, "RGB", true},
                 {TiffColour::RgbAlpha, "RGB with alpha", true},
                 {TiffColour::Grey, "grey", false},
                 {TiffColour::GreyMinIsWhite, "min-is-white grey", false},
                 {TiffColour::GreyAlpha, "grey with alpha", false},
                 {TiffColour::GreyAlphaMinIsWhite, "min-is-white grey with alpha", false},
                 {TiffColour::Rgb, "RGB, big-endian", true, "wb"},
                 {TiffColour::RgbAlpha, "RGB with alpha, big TIFF", true, "w8"}};
  const wxImage upright = uprights[0].ConvertToGreyscale();
  for (const auto& layout : layouts)
    for (int code = 1; code <= 8; ++code) {
      const std::string as = std::string(layout.name) + ", code " + std::to_string(code);
      SCOPED_TRACE(as);
      const wxImage stored = storedFor(upright, code);
      const std::string file = (dir / (as + ".tif")).string();
      writeTiff(file, stored, code, layout.colour, layout.mode);

      OriginalImage photo;
      photo.setFileName(wxString::FromUTF8(file));
      ASSERT_TRUE(photo.loadFromFile());
      const std::shared_ptr<wxImage> shown = photo.getImage();
      ASSERT_TRUE(shown);
      // Turned upright by the turning codes; the mirrored ones change nothing.
      EXPECT_TRUE(samePixels(upright, *shown)) << "shown otherwise than upright";

      const std::string shownFile = (dir / (as + " as shown.tif")).string();
      writeTiff(shownFile, *shown, 1, layout.rgb ? TiffColour::Rgb : TiffColour::Grey);
      OriginalImage shownPhoto;
      shownPhoto.setFileName(wxString::FromUTF8(shownFile));
      ASSERT_TRUE(shownPhoto.loadFromFile());
      const std::string layer = remapped(photo, as + " layer"), shownLayer = remapped(shownPhoto, as + " shown layer");
      const Difference d = layout.rgb ? differenceOf<vigra::BRGBImage>(layer, shownLayer)
                                      : differenceOf<vigra::BImage>(layer, shownLayer);
      EXPECT_GE(d.coverage, 0) << "another size";
      EXPECT_LT(d.coverage, 0.0005);
      EXPECT_LT(d.colour, 0.5);
    }
}

// At a pole yaw and roll trade places, so the roll the optimiser leaves a photo there says
// nothing of how the file lies: the stitch once read a photo stored on its side there with the
// held size, and the remap refused it.
TEST_F(RemapOrientation, APhotoAtAPoleIsRemappedAsItIsShownWhateverItsCode) {
  const struct {
    const char* name;
    std::array<double, 3> pose;
  } poles[] = {{"zenith", {20, 90, 40}}, {"nadir", {-65, -90, 130}}, {"near the zenith", {0, 88.5, -17}}};
  const wxImage& upright = uprights[1];
  for (const auto& pole : poles)
    for (int code = 1; code <= 8; ++code) {
      const std::string as = std::string(pole.name) + ", code " + std::to_string(code);
      SCOPED_TRACE(as);
      const std::string file = (dir / (as + ".jpg")).string();
      ASSERT_TRUE(storedFor(upright, code).SaveFile(file, wxBITMAP_TYPE_JPEG));
      if (code != 1) orientation_test::writeOrientation(file, code);
      OriginalImage photo;
      photo.setFileName(wxString::FromUTF8(file));
      ASSERT_TRUE(photo.loadFromFile());
      const std::shared_ptr<wxImage> shown = photo.getImage();
      ASSERT_TRUE(shown);

      const std::string shownFile = (dir / (as + " as shown.png")).string();
      ASSERT_TRUE(shown->SaveFile(shownFile, wxBITMAP_TYPE_PNG));
      OriginalImage shownPhoto;
      shownPhoto.setFileName(wxString::FromUTF8(shownFile));
      ASSERT_TRUE(shownPhoto.loadFromFile());
      const std::string layer = remapped(photo, as + " layer", pole.pose);
      const std::string shownLayer = remapped(shownPhoto, as + " shown layer", pole.pose);
      ASSERT_TRUE(fs::exists(layer));
      const Difference d = differenceOf(layer, shownLayer);
      EXPECT_GE(d.coverage, 0) << "another size";
      EXPECT_LT(d.coverage, 0.0005);
      EXPECT_LT(d.colour, 0.5);
    }
}

}  // namespace
