// Four portraits cut from a real photo, stored as a phone stores them (on their side, with an
// EXIF orientation) or upright; and a measure of how far two panoramas differ.
#pragma once

#include "pipeline_test_support.h"

#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/VelmoraJob.h"

#include <exiv2/exiv2.hpp>
#include <tiffio.h>
#include "vigra_ext/impex/ImportImageWithAlpha.h"
#include "vigra_ext/impex/SampleConversion.h"

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orientation_test {

namespace fs = std::filesystem;

inline void writeOrientation(const std::string& path, int code) {
  Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(path);
  file->readMetadata();
  file->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(code);
  file->writeMetadata();
}

// The pixels to store for an upright picture so that the code makes it upright again.
inline wxImage storedFor(const wxImage& upright, int code) {
  switch (code) {
    case 6: return upright.Rotate90(false);
    case 8: return upright.Rotate90(true);
    case 3: return upright.Rotate180();
    default: return upright;
  }
}

enum class TiffColour { Rgb, Grey, GreyMinIsWhite, GreyAlpha, GreyAlphaMinIsWhite, RgbAlpha };

// The picture as an 8-bit TIFF with the code in its Orientation tag. Grey takes the red
// channel; min-is-white stores 255 - grey, which shows as that grey. The alpha layouts carry an
// opaque unassociated alpha band after the colour. mode: libtiff's, for the byte order and the
// big format.
inline void writeTiff(const std::string& path, const wxImage& picture, int orientation, TiffColour colour,
                      const char* mode = "w") {
  TIFF* tiff = TIFFOpen(path.c_str(), mode);
  ASSERT_TRUE(tiff) << path;
  const int w = picture.GetWidth(), h = picture.GetHeight();
  const bool rgb = colour == TiffColour::Rgb || colour == TiffColour::RgbAlpha;
  const bool alpha = colour == TiffColour::GreyAlpha || colour == TiffColour::GreyAlphaMinIsWhite ||
                     colour == TiffColour::RgbAlpha;
  const bool minIsWhite = colour == TiffColour::GreyMinIsWhite || colour == TiffColour::GreyAlphaMinIsWhite;
  const int colours = rgb ? 3 : 1, bands = colours + (alpha ? 1 : 0);
  const std::uint16_t photometric = rgb ? PHOTOMETRIC_RGB : minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(bands));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(orientation));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(16));
  if (alpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra);
  }
  std::vector<unsigned char> row(std::size_t(w) * bands);
  for (int y = 0; y < h; ++y) {
    const unsigned char* pixels = picture.GetData() + std::size_t(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      for (int b = 0; b < colours; ++b) {
        const unsigned char v = pixels[std::size_t(x) * 3 + b];
        row[std::size_t(x) * bands + b] = minIsWhite ? static_cast<unsigned char>(255 - v) : v;
      }
      if (alpha) row[std::size_t(x) * bands + colours] = 255;
    }
    EXPECT_GE(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0), 0);
  }
  TIFFClose(tiff);
}

// The clockwise quarter turns that make pixels stored for the code upright again.
inline int clockwiseTurnsFor(int code) {
  switch (code) {
    case 6: return 1;
    case 3: return 2;
    case 8: return 3;
    default: return 0;
  }
}

// How far two panoramas differ: the share of pixels covered in one of them only, and the mean
// absolute difference of the colours where both are covered. Coverage -1 when the sizes differ.
struct Difference {
  double coverage = -1;
  double colour = 0;
};

// Image: the layers' pixels, RGB or grey.
template <class Image = vigra::BRGBImage>
Difference differenceOf(const std::string& a, const std::string& b) {
  using Bands = vigra_ext::PixelBands<typename Image::value_type>;
  vigra::ImageImportInfo ia(a.c_str()), ib(b.c_str());
  if (ia.width() != ib.width() || ia.height() != ib.height()) return {};
  Image pa(ia.size()), pb(ib.size());
  vigra::BImage ma(ia.size()), mb(ib.size());
  vigra_ext::importImageWithAlpha(ia, vigra::destImage(pa), vigra::destImage(ma));
  vigra_ext::importImageWithAlpha(ib, vigra::destImage(pb), vigra::destImage(mb));
  double onlyOne = 0, both = 0, sum = 0;
  for (int y = 0; y < pa.height(); ++y)
    for (int x = 0; x < pa.width(); ++x) {
      const bool inA = ma(x, y) > 0, inB = mb(x, y) > 0;
      if (inA != inB) ++onlyOne;
      if (!inA || !inB) continue;
      ++both;
      for (int band = 0; band < Bands::count; ++band)
        sum += std::abs(double(Bands::get(pa(x, y), band)) - double(Bands::get(pb(x, y), band)));
    }
  Difference d;
  d.coverage = onlyOne / (static_cast<double>(pa.width()) * pa.height());
  d.colour = both > 0 ? sum / (Bands::count * both) : 255.0;
  return d;
}

class PortraitFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pipeline_test::initToolkit(); }

  void SetUp() override {
    dir = platform::runTempDir() / ("orientation-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    wxImage scene;
    ASSERT_TRUE(scene.LoadFile(std::string(VELMORA_TEST_DATA "/photos/") + "pairs/leuvenA.jpg"));
    // Four portraits across the scene, half of each shared with the next.
    for (int i = 0; i < 4; ++i) uprights.push_back(scene.GetSubImage(wxRect(i * 150, 80, 300, 400)));
  }
  void TearDown() override { fs::remove_all(dir); }

  // JPEG files whose pixels lie as the codes say, one per portrait; withExif writes the codes
  // into the files, else they say nothing of their orientation.
  std::vector<std::string> storeJpegs(const std::string& set, const std::vector<int>& codes,
                                      bool withExif = true) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < uprights.size(); ++i) {
      const std::string path = (dir / (set + std::to_string(i) + ".jpg")).string();
      EXPECT_TRUE(storedFor(uprights[i], codes[i]).SaveFile(path, wxBITMAP_TYPE_JPEG));
      if (withExif && codes[i] != 1) writeOrientation(path, codes[i]);
      paths.push_back(path);
    }
    return paths;
  }

  // TIFF files whose pixels lie as the codes say, each with its code in the Orientation tag.
  std::vector<std::string> storeTiffs(const std::string& set, const std::vector<int>& codes) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < uprights.size(); ++i) {
      const std::string path = (dir / (set + std::to_string(i) + ".tif")).string();
      const wxImage stored = storedFor(uprights[i], codes[i]);
      writeTiff(path, stored, codes[i], TiffColour::Rgb);
      paths.push_back(path);
    }
    return paths;
  }

  // The portraits as they are, stored upright (lossless).
  std::vector<std::string> uprightPngs(const std::string& set) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < uprights.size(); ++i) {
      const std::string path = (dir / (set + std::to_string(i) + ".png")).string();
      EXPECT_TRUE(uprights[i].SaveFile(path, wxBITMAP_TYPE_PNG));
      paths.push_back(path);
    }
    return paths;
  }

  // The same pixels as the files decode to, turned upright and stored upright (lossless).
  std::vector<std::string> uprightCopies(const std::string& set, const std::vector<std::string>& jpegs,
                                         const std::vector<int>& codes) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < jpegs.size(); ++i) {
      wxImage stored;
      EXPECT_TRUE(stored.LoadFile(jpegs[i]));
      wxImage upright = stored;
      for (int turn = 0; turn < clockwiseTurnsFor(codes[i]); ++turn) upright = upright.Rotate90(true);
      const std::string path = (dir / (set + "-upright" + std::to_string(i) + ".png")).string();
      EXPECT_TRUE(upright.SaveFile(path, wxBITMAP_TYPE_PNG));
      paths.push_back(path);
    }
    return paths;
  }

  // Runs the job; its preview copied out of the job's folder, empty when the job failed.
  std::string run(PreViewPano& job, const std::string& as) {
    pipeline_test::RecordingProgress progress;
    pipeline_test::EventSink sink;
    VelmoraJob(&job).Run(&progress, &sink);
    sink.drain();
    if (!sink.codes.empty()) {
      ADD_FAILURE() << as << ": " << sink.texts[0];
      return {};
    }
    const std::string kept = (dir / (as + ".tiff")).string();
    fs::copy_file(job.PreviewFile(), kept, fs::copy_options::overwrite_existing);
    return kept;
  }

  fs::path dir;
  std::vector<wxImage> uprights;
};

}  // namespace orientation_test
