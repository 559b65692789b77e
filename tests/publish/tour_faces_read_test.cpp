// The tour reads a large panorama only as finely as its faces need. Its faces must be those a
// full read followed by a reduction to the same size gives: the same for a TIFF or PNG, which
// are averaged as they stream in, and within a level nearly everywhere for a JPEG, which libjpeg
// decodes reduced.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>

#include "photos/ReducedPicture.h"
#include "publish/CubeFaceSize.h"
#include "publish/SphereToCubeConverter.h"
#include "tests/photos/image_test_support.h"
#include "tests/publish/conversion_test_support.h"
#include "tests/shell/app_shell_test_support.h"

using namespace publish_test;
namespace fs = std::filesystem;

namespace {

// The strip of cube faces the tour cuts its faces from.
wxImage cubeStrip(const wxImage& sphere) {
  const int face = cube_face_size::faceOfSphere(sphere.GetHeight());
  SphereToCubeConverter converter(static_cast<unsigned>(face));
  unsigned char* out = nullptr;
  if (converter.convert(sphere.GetData(), sphere.GetWidth(), sphere.GetHeight(), &out, nullptr, 0, 100, 0) != 1)
    return wxImage();
  return wxImage(6 * face, face, out);
}

struct Differences {
  int largest = 0;
  double withinOne = 0;  // the share of the channel values at most one level apart
};

Differences differences(const wxImage& a, const wxImage& b) {
  Differences d;
  const std::size_t n = std::size_t(a.GetWidth()) * a.GetHeight() * 3;
  std::size_t near = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int off = std::abs(int(a.GetData()[i]) - int(b.GetData()[i]));
    d.largest = std::max(d.largest, off);
    near += off <= 1;
  }
  d.withinOne = double(near) / double(n);
  return d;
}

void writeStripedTiff(const fs::path& path, const wxImage& picture) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tiff);
  const int w = picture.GetWidth(), h = picture.GetHeight();
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(10));
  for (int y = 0; y < h; ++y)
    ASSERT_GE(TIFFWriteScanline(tiff, const_cast<unsigned char*>(picture.GetData()) + std::size_t(y) * w * 3,
                                std::uint32_t(y), 0),
              0);
  TIFFClose(tiff);
}

TEST(TourFacesReadTest, AReducedReadGivesTheFacesOfAFullReadReduced) {
  EnsureWxWithImages();
  app_test::TempFolder dir;
  const wxImage sphere = fieldImage(2000, true);  // 4000 x 2000, with texture
  const struct {
    const char* name;
    wxBitmapType type;
  } formats[] = {{"pano.jpg", wxBITMAP_TYPE_JPEG}, {"pano.png", wxBITMAP_TYPE_PNG}, {"pano.tif", wxBITMAP_TYPE_TIFF}};
  for (const auto& format : formats) {
    const fs::path file = dir.path() / format.name;
    if (format.type == wxBITMAP_TYPE_TIFF)
      writeStripedTiff(file, sphere);
    else if (format.type == wxBITMAP_TYPE_JPEG)
      image_test::writeJpegFile(file, sphere, {false, true, 90});
    else
      ASSERT_TRUE(sphere.SaveFile(wxString::FromUTF8(file.string()), format.type));
    wxImage whole;
    ASSERT_TRUE(whole.LoadFile(wxString::FromUTF8(file.string())));
    // 1/2, 1/4 and 1/8 of the width: each of libjpeg's reduced scales.
    for (const int width : {2000, 1000, 500}) {
      SCOPED_TRACE(testing::Message() << format.name << " read " << width << " wide");
      const wxImage reduced = ReadReducedPicture(wxString::FromUTF8(file.string()), width);
      ASSERT_EQ(wxSize(width, width / 2), reduced.GetSize());
      const wxImage strip = cubeStrip(reduced);
      const wxImage expected = cubeStrip(image_test::blockAverage(whole, 4000 / width));
      ASSERT_TRUE(strip.IsOk());
      ASSERT_EQ(expected.GetSize(), strip.GetSize());
      const Differences d = differences(expected, strip);
      if (format.type == wxBITMAP_TYPE_JPEG) {
        // libjpeg's reduced decode turns each block's mean into RGB where the box averages RGB
        // already rounded: a level apart here and there, which the cubic sampler's overshoot
        // can make a few.
        EXPECT_GE(d.withinOne, 0.97);
        EXPECT_LE(d.largest, 4);
      } else {
        EXPECT_EQ(d.largest, 0);
      }
    }
  }
}

}  // namespace
