// The stitch entry over every pixel type and colour layout, its refusals and their messages.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstdio>
#include <tiffio.h>
#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>
#include <vigra/tinyvector.hxx>

#include "mosaic/StitchPanorama.h"
#include "tests/mosaic/file_fixture.h"
#include "tests/mosaic/mosaic_fixture.h"

namespace {

// Sources and panorama share this size, so an output pixel can be compared with the pattern at the
// same x and y.
constexpr int kW = 24;
constexpr int kH = 12;

// A value of the pattern at (x, y) for a type of that full scale (1 for real types).
double patternValue(double fullScale, int x, int y, int band) {
  // The remainder runs from 0 to 16, so values stay between 0.2 and 0.8 of the full scale, 51 to
  // 204 for UINT8, and small errors cannot be hidden by clipping. One step is 0.0375 of the scale
  // and neighbouring bands lie several steps apart, far more than the tolerance below, so shifted
  // pixels or swapped bands show up.
  return fullScale * (0.2 + 0.6 * ((x + 2 * y + 5 * band) % 17) / 16.0);
}

template <class T, int N>
void writePattern(const std::string& file, double fullScale, const char* pixelType) {
  vigra::BasicImage<vigra::TinyVector<T, N>> img(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int b = 0; b < N; ++b) {
        const double v = patternValue(fullScale, x, y, b);
        // Integer samples are rounded, not cut off. UINT32 values reach about 3.4e9, so the result
        // of lround needs a 64-bit long.
        img(x, y)[b] = std::is_floating_point<T>::value ? T(v) : T(std::lround(v));
      }
  vigra::ImageExportInfo info(file.c_str());
  info.setPixelType(pixelType);
  info.setCompression("NONE");
  vigra::exportImage(vigra::srcImageRange(img), info);
}

// Gives grey and RGB writers one signature, so that kCases can hold either as a plain function
// pointer. A single band is stored as scalar pixels of T, with the same values as band 0 of the
// colour pattern.
template <class T, int N>
void writeGreyOrRgb(const std::string& file, double fullScale, const char* pixelType) {
  // The branch is chosen at compile time, so writePattern is not instantiated for one band.
  if constexpr (N == 1) {
    vigra::BasicImage<T> img(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const double v = patternValue(fullScale, x, y, 0);
        img(x, y) = std::is_floating_point<T>::value ? T(v) : T(std::lround(v));
      }
    vigra::ImageExportInfo info(file.c_str());
    info.setPixelType(pixelType);
    info.setCompression("NONE");
    vigra::exportImage(vigra::srcImageRange(img), info);
  } else {
    writePattern<T, N>(file, fullScale, pixelType);
  }
}

// The write pointer fixes the sample type and band count, while pixelType and bands repeat them
// for the checks; the fields of a row must agree. fullScale is the type's largest value for
// integers and 1 for real types.
struct PixelCase {
  const char* pixelType;
  int bands;
  double fullScale;
  void (*write)(const std::string&, double, const char*);
};

// Seven sample types, each in grey and in RGB. A new type needs both rows, with its own full
// scale, because the pattern and the tolerance are derived from it.
const PixelCase kCases[] = {
    {"UINT8", 1, 255.0, &writeGreyOrRgb<vigra::UInt8, 1>},
    {"INT16", 1, 32767.0, &writeGreyOrRgb<vigra::Int16, 1>},
    {"UINT16", 1, 65535.0, &writeGreyOrRgb<vigra::UInt16, 1>},
    {"UINT32", 1, 4294967295.0, &writeGreyOrRgb<vigra::UInt32, 1>},
    {"INT32", 1, 2147483647.0, &writeGreyOrRgb<vigra::Int32, 1>},
    {"FLOAT", 1, 1.0, &writeGreyOrRgb<float, 1>},
    {"DOUBLE", 1, 1.0, &writeGreyOrRgb<double, 1>},
    {"UINT8", 3, 255.0, &writeGreyOrRgb<vigra::UInt8, 3>},
    {"INT16", 3, 32767.0, &writeGreyOrRgb<vigra::Int16, 3>},
    {"UINT16", 3, 65535.0, &writeGreyOrRgb<vigra::UInt16, 3>},
    {"INT32", 3, 2147483647.0, &writeGreyOrRgb<vigra::Int32, 3>},
    {"UINT32", 3, 4294967295.0, &writeGreyOrRgb<vigra::UInt32, 3>},
    {"FLOAT", 3, 1.0, &writeGreyOrRgb<float, 3>},
    {"DOUBLE", 3, 1.0, &writeGreyOrRgb<double, 3>},
};

ZerivBase::PanoramaOptions perImageOptions() {
  ZerivBase::PanoramaOptions options = mosaic_test::equirectPanorama(kW, kH);
  options.outputFormat = 3;
  options.tiffCompression = "NONE";
  // Layers must keep the whole canvas: the tests walk the values as kW by kH pixels, and a cropped
  // file would shift every index.
  options.tiffSaveCropped = false;
  options.interpolator = 6;
  return options;
}

ZerivBase::SrcPanoImage sourceFor(const std::string& file) {
  ZerivBase::SrcPanoImage src = mosaic_test::equirectSource(kW, kH);
  src.setFilename(file);
  return src;
}

// N must be the file's full band count, alpha included. Band b of pixel (x, y) lands at (y * width
// + x) * N + b, and double holds 32-bit integers exactly, so reading adds no rounding of its own.
template <int N>
std::vector<double> readBands(const std::string& file) {
  const vigra::ImageImportInfo info(file.c_str());
  vigra::BasicImage<vigra::TinyVector<double, N>> img(info.width(), info.height());
  vigra::importImage(info, vigra::destImage(img));
  std::vector<double> values;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      for (int b = 0; b < N; ++b) values.push_back(img(x, y)[b]);
  return values;
}

TEST(DispatchPixelTypes, EveryPairStitchesInItsOwnType) {
  for (const PixelCase& c : kCases) {
    SCOPED_TRACE(std::string(c.pixelType) + " x" + std::to_string(c.bands));
    const auto dir = file_test::freshFolder(std::string("dispatch_") + c.pixelType + std::to_string(c.bands));
    const std::string src = (dir / "src.tif").string();
    c.write(src, c.fullScale, c.pixelType);
    auto pano = mosaic_test::documentWith({sourceFor(src)}, perImageOptions());
    file_test::RecordingMultiDisplay progress;
    const std::string base = (dir / "out").string();
    ZerivBase::Mosaic::stitchPanorama(*pano, pano->outputOptions(), progress, base, {0});

    const std::string out = base + "0000.tif";
    ASSERT_TRUE(std::filesystem::exists(out));
    const vigra::ImageImportInfo info(out.c_str());
    // The run must keep the source's sample type and add exactly one band, the alpha: grey gives 2
    // bands and RGB gives 4, which also picks the readBands instance.
    EXPECT_STREQ(info.getPixelType(), c.pixelType);
    EXPECT_EQ(info.numBands(), c.bands + 1);
    EXPECT_EQ(info.numExtraBands(), 1);
    const std::vector<double> values = c.bands == 1 ? readBands<2>(out) : readBands<4>(out);
    // The response round trip may move a value by about one 8-bit step of the full scale.
    const double tolerance = c.fullScale * 1.5 / 255.0;
    // Misses are counted, so a broken type reports one number instead of hundreds of failures. The
    // tolerance is 1.5 for UINT8, 385.5 for UINT16 and about 0.006 for the real types.
    int wrong = 0;
    std::size_t i = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        for (int b = 0; b < c.bands; ++b, ++i)
          if (std::abs(values[i] - patternValue(c.fullScale, x, y, b)) > tolerance) ++wrong;
        ++i;  // alpha
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(DispatchPixelTypes, OutputPixelTypeChoosesTheRunType) {
  const auto dir = file_test::freshFolder("dispatch_run_type");
  const std::string src = (dir / "src.tif").string();
  writeGreyOrRgb<vigra::UInt8, 3>(src, 255.0, "UINT8");
  ZerivBase::PanoramaOptions options = perImageOptions();
  // The source file stays UINT8; this setting alone asks for 16-bit output.
  options.outputPixelType = "UINT16";
  auto pano = mosaic_test::documentWith({sourceFor(src)}, options);
  file_test::RecordingMultiDisplay progress;
  const std::string base = (dir / "out").string();
  ZerivBase::Mosaic::stitchPanorama(*pano, options, progress, base, {0});
  const vigra::ImageImportInfo info((base + "0000.tif").c_str());
  EXPECT_STREQ(info.getPixelType(), "UINT16");
  const std::vector<double> values = readBands<4>(base + "0000.tif");
  // A byte v becomes 257 * v in 16 bits, since 65535 / 255 = 257; 51 turns into 13107. The pattern
  // is rounded first because the source file holds whole bytes. The index moves on by 4 per pixel
  // and b stops at 2, which leaves out alpha.
  int wrong = 0;
  for (int y = 0, i = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x, i += 4)
      for (int b = 0; b < 3; ++b)
        if (std::abs(values[i + b] - 257.0 * std::lround(patternValue(255.0, x, y, b))) > 1.5 * 257.0) ++wrong;
  EXPECT_EQ(wrong, 0);
}

// RGB with two extra bands, which the image library's writer does not make.
void writeFiveBands(const std::string& file) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  // A fatal assertion returns from the enclosing function, so this helper has to return void.
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 5);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  const uint16_t extra[2] = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED};
  // RGB accounts for three of the five samples, so the other two must be declared as extra.
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 2, extra);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  // A row is 24 * 5 = 120 interleaved bytes. Their value does not matter, as the tests expect the
  // band count itself to be refused.
  std::vector<unsigned char> row(kW * 5, 100);
  for (int y = 0; y < kH; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
  TIFFClose(tif);
}

// Writes one 8-bit file of the layout into dir and returns its name.
std::string writeLayout(const std::filesystem::path& dir, const std::string& name, int bands, const char* type) {
  const std::string file = (dir / name).string();
  // Only the combinations listed here create a file; for others the name is returned with nothing
  // written, so a new layout needs its own line. With four bands the last one carries the pattern
  // as well, so as alpha it is never zero.
  if (bands == 1) writeGreyOrRgb<vigra::UInt8, 1>(file, 255.0, type);
  if (bands == 3 && std::string(type) == "UINT8") writeGreyOrRgb<vigra::UInt8, 3>(file, 255.0, type);
  if (bands == 3 && std::string(type) == "UINT16") writeGreyOrRgb<vigra::UInt16, 3>(file, 65535.0, type);
  if (bands == 4) writePattern<vigra::UInt8, 4>(file, 255.0, type);
  if (bands == 5) writeFiveBands(file);
  return file;
}

// Turns a run into its error text, with an empty string for success, so tables can list accepted
// and refused inputs side by side. Exceptions not derived from std::runtime_error pass through and
// fail the test.
std::string stitchError(const ZerivBase::PanoramaData& pano, const ZerivBase::PanoramaOptions& options,
                        const std::string& base, const std::set<unsigned>& images) {
  file_test::RecordingMultiDisplay progress;
  try {
    ZerivBase::Mosaic::stitchPanorama(pano, options, progress, base, images);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(DispatchPixelTypes, MismatchedImagesAreRefusedBeforeAnyStitch) {
  const auto dir = file_test::freshFolder("dispatch_mismatch");
  const std::string rgb0 = writeLayout(dir, "a.tif", 3, "UINT8");
  const std::string rgb1 = writeLayout(dir, "b.tif", 3, "UINT8");
  const std::string grey = writeLayout(dir, "c.tif", 1, "UINT8");
  const std::string wide = writeLayout(dir, "d.tif", 3, "UINT16");
  const std::string rgba = writeLayout(dir, "e.tif", 4, "UINT8");
  struct Row {
    const char* name;
    std::vector<std::string> files;
    std::set<unsigned> images;
    std::string message;
  };
  // Grey, RGB and RGBA may be mixed as long as the sample type agrees; a differing type is
  // refused, with a message naming the odd file and the first one. An empty message marks a row
  // that must succeed.
  const Row rows[] = {
      {"grey among RGB", {rgb0, rgb1, grey}, {0, 1, 2}, ""},
      {"grey before RGB", {grey, rgb0}, {0, 1}, ""},
      {"16-bit among 8-bit", {rgb0, rgb1, wide}, {0, 1, 2},
       "image " + wide + " uses UINT16 valued pixel, while " + rgb0 + " uses: UINT8"},
      {"grey among RGB with alpha", {rgba, grey}, {0, 1}, ""},
      {"alpha band is not a colour", {rgba, rgb0}, {0, 1}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ZerivBase::SrcPanoImage> images;
    for (const std::string& f : row.files) images.push_back(sourceFor(f));
    auto pano = mosaic_test::documentWith(images, perImageOptions());
    // The row's name is the output prefix, so layers left by one row cannot satisfy the checks of
    // another.
    EXPECT_EQ(stitchError(*pano, pano->outputOptions(), (dir / row.name).string(), row.images), row.message);
    if (!row.message.empty()) continue;
    for (unsigned image : row.images) {  // every layer in colour, a grey photo's as well
      char number[8];
      std::snprintf(number, sizeof number, "%04u", image);
      const vigra::ImageImportInfo layer(((dir / row.name).string() + number + ".tif").c_str());
      // Alpha is taken off before comparing, so a grey source must also come out with three colour
      // bands.
      EXPECT_EQ(3, layer.numBands() - layer.numExtraBands()) << image;
    }
  }
}

TEST(DispatchPixelTypes, RefusalsOfTypeFormatAndLayout) {
  const auto dir = file_test::freshFolder("dispatch_refusals");
  const std::string rgb = writeLayout(dir, "rgb.tif", 3, "UINT8");
  const std::string five = writeLayout(dir, "five.tif", 5, "UINT8");
  const std::string depth = "unsupported depth, only images with 1 and 3 channel images are supported";
  struct Row {
    const char* name;
    std::string file;
    int format;
    int mode;
    const char* pixelType;
    std::string message;
    std::string line;  // expected in the diagnostic stream, "" for none
  };
  // Messages are compared in full, while the last field only has to occur somewhere in the
  // diagnostics. Those fragments hold position numbers and a function signature as literal text,
  // so they must change together with what the stitcher prints. Format 20 is the first value past
  // the accepted range.
  const Row rows[] = {
      {"INT8", rgb, 3, 0, "INT8", "Unsupported pixel type: INT8", ""},
      {"TIFF_mask", rgb, 4, 0, "", "multi mask stitching not implemented!",
       "(zeriv/mosaic/Stitcher:1286) ZerivBase::Mosaic::stitchPanoIntern<vigra::CachedFileImage<vigra::RGBValue<unsigned "
       "char> >, vigra::CachedFileImage<unsigned char>>()"},
      {"PICT", rgb, 7, 0, "", "output format PICTnot supported", "zeriv/mosaic/Stitcher:1289"},
      {"five bands LDR", five, 3, 0, "", depth, "zeriv/mosaic/Stitcher:198"},
      {"five bands HDR", five, 3, 1, "", depth, "zeriv/mosaic/Stitcher:198"},
      {"HDR into JPEG", rgb, 0, 1, "", "output format JPEG cannot store FLOAT pixels", ""},
      {"format out of range", rgb, 20, 0, "", "output format 20 is not one of the formats 0 to 19", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ZerivBase::PanoramaOptions options = perImageOptions();
    options.outputFormat = row.format;
    options.outputMode = row.mode;
    options.outputPixelType = row.pixelType;
    auto pano = mosaic_test::documentWith({sourceFor(row.file)}, options);
    const auto out = dir / row.name;
    // The folder must exist before the run for is_empty to work, and it is separate from dir,
    // which already holds the source files.
    std::filesystem::create_directories(out);
    // Created anew for each row and before the stitch, so the text belongs to this run alone; the
    // previous stream returns when the iteration ends.
    file_test::CapturedDiagnostics diagnostics;
    EXPECT_EQ(stitchError(*pano, options, (out / "pano").string(), {0}), row.message);
    if (!row.line.empty()) {
      EXPECT_NE(diagnostics.text().find("ERROR: "), std::string::npos) << diagnostics.text();
      EXPECT_NE(diagnostics.text().find(row.line), std::string::npos) << diagnostics.text();
      EXPECT_NE(diagnostics.text().find(row.message), std::string::npos) << diagnostics.text();
    }
    // Checked for every refusal, so each must come before the first output file is created, or
    // clean up after itself.
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "nothing may be written";
  }
}

}  // namespace
