// What the stitch remaps of a TIFF photo is what the program shows of it: its Orientation tag
// read once and applied alike when it is loaded and when the file is remapped, and min-is-white
// grey read white high on both roads.
#include "pipeline_test_support.h"

#include "algorithms/stitchdoc/StitchPanorama.h"
#include "stitch/steps/MosaicLayerWriter.h"
#include "stitch/steps/RemapRun.h"
#include "vigra_ext/impex/ImportImageWithAlpha.h"

#include <tiffio.h>
#include <unistd.h>
#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The pixels to store so that the code's turn makes the upright picture again; the mirrored
// codes leave pictures as stored.
wxImage storedFor(const wxImage& upright, int code) {
  switch (code) {
    case 6: return upright.Rotate90(false);
    case 8: return upright.Rotate90(true);
    case 3: return upright.Rotate180();
    default: return upright;
  }
}

// Grey 8-bit, the red channel of the picture; min-is-white stores 255 - grey, which shows grey.
void writeGreyTiff(const std::string& path, const wxImage& picture, int orientation, bool minIsWhite) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tiff);
  const int w = picture.GetWidth(), h = picture.GetHeight();
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(orientation));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(16));
  std::vector<unsigned char> row(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char grey = picture.GetRed(x, y);
      row[std::size_t(x)] = minIsWhite ? static_cast<unsigned char>(255 - grey) : grey;
    }
    ASSERT_GE(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0), 0);
  }
  TIFFClose(tiff);
}

bool samePixels(const wxImage& a, const wxImage& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  return std::equal(a.GetData(), a.GetData() + std::size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

// The mean difference of two grey layers where both cover, and the share covered by one only.
struct LayerDifference {
  double grey = 255, coverage = 1;
};

LayerDifference differenceOf(const std::string& a, const std::string& b) {
  vigra::ImageImportInfo ia(a.c_str()), ib(b.c_str());
  if (ia.size() != ib.size()) return {};
  vigra::BImage pa(ia.size()), pb(ib.size()), ma(ia.size()), mb(ib.size());
  vigra_ext::importImageWithAlpha(ia, vigra::destImage(pa), vigra::destImage(ma));
  vigra_ext::importImageWithAlpha(ib, vigra::destImage(pb), vigra::destImage(mb));
  double sum = 0, both = 0, one = 0;
  for (int y = 0; y < pa.height(); ++y)
    for (int x = 0; x < pa.width(); ++x) {
      const bool inA = ma(x, y) > 0, inB = mb(x, y) > 0;
      if (inA != inB) ++one;
      if (!inA || !inB) continue;
      ++both;
      sum += std::abs(int(pa(x, y)) - int(pb(x, y)));
    }
  LayerDifference d;
  d.coverage = one / (double(pa.width()) * pa.height());
  d.grey = both > 0 ? sum / both : 255;
  return d;
}

class RemapOrientation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pipeline_test::initToolkit(); }

  void SetUp() override {
    dir = platform::runTempDir() / ("remap-orientation-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    wxImage scene;
    ASSERT_TRUE(scene.LoadFile(std::string(VELMORA_TEST_DATA "/photos/") + "pairs/leuvenA.jpg"));
    upright = scene.GetSubImage(wxRect(200, 100, 160, 120)).ConvertToGreyscale();
  }
  void TearDown() override { fs::remove_all(dir); }

  // The one layer the stitch run writes for the photo, with no optimisation: the photo where
  // its held picture puts it.
  std::string remapped(OriginalImage& photo, const std::string& as) {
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
    document.Optimize();
    const std::string prefix = (dir / as).string();
    std::string reason;
    EXPECT_EQ(0, RunRemap(document, 600, 2, prefix, nullptr, MosaicLayerWriter(), reason)) << reason;
    return prefix + "0000.tif";
  }

  fs::path dir;
  wxImage upright;
};

TEST_F(RemapOrientation, TheStitchRemapsTheTiffPhotoAsItIsShown) {
  const struct {
    int code;
    bool minIsWhite;
  } cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false},
               {6, false}, {7, false}, {8, false}, {1, true},  {6, true}};
  for (const auto& c : cases) {
    const std::string as = "code " + std::to_string(c.code) + (c.minIsWhite ? " min-is-white" : "");
    SCOPED_TRACE(as);
    const wxImage stored = storedFor(upright, c.code);
    const std::string file = (dir / (as + ".tif")).string();
    writeGreyTiff(file, stored, c.code, c.minIsWhite);

    OriginalImage photo;
    photo.setFileName(wxString::FromUTF8(file));
    ASSERT_TRUE(photo.loadFromFile());
    const std::shared_ptr<wxImage> shown = photo.getImage();
    ASSERT_TRUE(shown);
    // Turned upright by the turning codes; the mirrored ones change nothing.
    EXPECT_TRUE(samePixels(upright, *shown)) << "shown otherwise than upright";

    const std::string shownFile = (dir / (as + " as shown.tif")).string();
    writeGreyTiff(shownFile, *shown, 1, false);
    OriginalImage shownPhoto;
    shownPhoto.setFileName(wxString::FromUTF8(shownFile));
    ASSERT_TRUE(shownPhoto.loadFromFile());
    const LayerDifference d = differenceOf(remapped(photo, as + " layer"), remapped(shownPhoto, as + " shown layer"));
    EXPECT_LT(d.coverage, 0.0005);
    EXPECT_LT(d.grey, 0.5);
  }
}

}  // namespace
