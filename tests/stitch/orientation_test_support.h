// Four portraits cut from a real photo, stored as a phone stores them (on their side, with an
// EXIF orientation) or upright; and a measure of how far two panoramas differ.
#pragma once

#include "pipeline_test_support.h"

#include "stitch/jobs/PreViewPano.h"
#include "stitch/jobs/VelmoraJob.h"

#include <exiv2/exiv2.hpp>
#include <tiffio.h>
#include "vigra_ext/impex/ImportImageWithAlpha.h"

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include <unistd.h>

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

inline Difference differenceOf(const std::string& a, const std::string& b) {
  vigra::ImageImportInfo ia(a.c_str()), ib(b.c_str());
  if (ia.width() != ib.width() || ia.height() != ib.height()) return {};
  vigra::BRGBImage pa(ia.size()), pb(ib.size());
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
      for (int band = 0; band < 3; ++band) sum += std::abs(pa(x, y)[band] - pb(x, y)[band]);
    }
  Difference d;
  d.coverage = onlyOne / (static_cast<double>(pa.width()) * pa.height());
  d.colour = both > 0 ? sum / (3.0 * both) : 255.0;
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
      TIFF* tiff = TIFFOpen(path.c_str(), "w");
      EXPECT_TRUE(tiff) << path;
      if (!tiff) continue;
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(stored.GetWidth()));
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(stored.GetHeight()));
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(tiff, TIFFTAG_ORIENTATION, std::uint16_t(codes[i]));
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(16));
      for (int y = 0; y < stored.GetHeight(); ++y)
        EXPECT_GE(TIFFWriteScanline(tiff, stored.GetData() + std::size_t(y) * stored.GetWidth() * 3, std::uint32_t(y), 0), 0);
      TIFFClose(tiff);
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
