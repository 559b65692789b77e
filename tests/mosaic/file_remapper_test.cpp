// Reading sources into a run's containers: range mapping between pixel types (also for files
// wider than the run's type), the flat-field correction and the loader's failures.
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vigra/error.hxx>
#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include "mosaic/FileRemapper.h"
#include "mosaic/FlatfieldCorrection.h"
#include "mosaic/SourceImport.h"
#include "vigra_ext/impex/SourceDecoder.h"
#include "tests/mosaic/file_fixture.h"
#include "tests/mosaic/mosaic_fixture.h"

namespace {

// A 3 x 1 grey file of the type holding the three values.
template <class T>
std::string writeRow(const std::filesystem::path& dir, const std::string& name, const char* type,
                     std::vector<double> values) {
  // The image is one row high and as wide as the list. Values are given in the units of the stored
  // type, such as 255 for UINT8 or 0.5 for FLOAT, and are cast without scaling.
  vigra::BasicImage<T> img(static_cast<int>(values.size()), 1);
  for (std::size_t i = 0; i < values.size(); ++i) img(int(i), 0) = static_cast<T>(values[i]);
  const std::string file = (dir / name).string();
  vigra::ImageExportInfo info(file.c_str());
  // Naming the type keeps the choice away from the exporter, so the file really holds the type its
  // table row is about.
  info.setPixelType(type);
  vigra::exportImage(vigra::srcImageRange(img), info);
  return file;
}

template <class T>
std::vector<double> importRow(const std::string& file) {
  // T plays the part of the run's pixel type, while the file keeps its own. Any difference between
  // the values written and those returned therefore comes from importSourcePixels. The alpha image
  // starts out empty and is not examined here.
  const vigra::ImageImportInfo info(file.c_str());
  vigra::BasicImage<T> img(info.width(), info.height());
  vigra::BImage alpha;
  ZerivBase::Mosaic::importSourcePixels(*vigra_ext::openSourceDecoder(file), img, alpha);
  std::vector<double> out;
  for (int x = 0; x < img.width(); ++x) out.push_back(static_cast<double>(img(x, 0)));
  return out;
}

TEST(FileRemapperRange, ValuesAreMappedByTheTwoTypesFullScale) {
  const auto dir = file_test::freshFolder("range_mapping");
  struct Row {
    const char* name;
    std::string file;
    // A function pointer lets one table mix run types, since each importRow<T> is a different
    // function with the same signature. The files are written while the table is being built,
    // before the loop starts.
    std::vector<double> (*import)(const std::string&);
    std::vector<double> expected;
  };
  // Full scale is the integer maximum, or 1.0 for float. Going up, 1 of 255 becomes 65535 / 255 =
  // 257, and 51 becomes 51 / 255 = 0.2. Going down, 32768 / 257 is about 127.502 and rounds to
  // 128, and 2 * 32767 / 65535 is just under 1 and rounds to 1. Float kept as float is not
  // clipped, so 1.5 and -0.5 survive, but 2.0 put into UINT8 stops at 255.
  const Row rows[] = {
      {"UINT8 in UINT16 run", writeRow<vigra::UInt8>(dir, "a.tif", "UINT8", {255, 1, 0}), &importRow<vigra::UInt16>,
       {65535, 257, 0}},
      {"UINT8 in FLOAT run", writeRow<vigra::UInt8>(dir, "b.tif", "UINT8", {255, 0, 51}), &importRow<float>,
       {1.0, 0.0, 0.2}},
      {"FLOAT in FLOAT run", writeRow<float>(dir, "c.tif", "FLOAT", {0.25, 1.5, -0.5}), &importRow<float>,
       {0.25, 1.5, -0.5}},
      {"UINT16 in UINT16 run", writeRow<vigra::UInt16>(dir, "d.tif", "UINT16", {1, 65535, 300}),
       &importRow<vigra::UInt16>, {1, 65535, 300}},
      // Wider files keep their range: mapped and rounded, not cut while reading.
      {"UINT16 in UINT8 run", writeRow<vigra::UInt16>(dir, "e.tif", "UINT16", {65535, 32768, 257}),
       &importRow<vigra::UInt8>, {255, 128, 1}},
      {"FLOAT in UINT8 run", writeRow<float>(dir, "f.tif", "FLOAT", {0.5, 1.0, 2.0}), &importRow<vigra::UInt8>,
       {128, 255, 255}},
      {"UINT16 in INT16 run", writeRow<vigra::UInt16>(dir, "g.tif", "UINT16", {65535, 0, 2}),
       &importRow<vigra::Int16>, {32767, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<double> got = row.import(row.file);
    ASSERT_EQ(got.size(), row.expected.size());
    // The tolerance covers values such as 0.2, which a float cannot hold exactly; the integer rows
    // still have to match.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], row.expected[i], 1e-6) << i;
  }
}

TEST(FileRemapperRange, WiderRgbaFileKeepsItsAlpha) {
  const auto dir = file_test::freshFolder("range_rgba");
  vigra::BasicImage<vigra::TinyVector<vigra::UInt16, 4>> img(2, 1);
  img(0, 0) = vigra::TinyVector<vigra::UInt16, 4>(65535, 32768, 0, 65535);
  // This pixel is fully transparent yet has colour: 257, 514 and 771 are 1, 2 and 3 times 257, so
  // they must arrive as 1, 2 and 3. It shows that the import does not blank colours under zero
  // alpha.
  img(1, 0) = vigra::TinyVector<vigra::UInt16, 4>(257, 514, 771, 0);
  const std::string file = (dir / "rgba16.tif").string();
  vigra::exportImage(vigra::srcImageRange(img), vigra::ImageExportInfo(file.c_str()));

  // Disk-cached images take the place of the plain ones used in importRow, so the import is also
  // exercised on this kind of container. Their pixels are read back through iterators.
  vigra::CachedFileImage<vigra::RGBValue<unsigned char>> rgb(2, 1);
  vigra::CachedFileImage<unsigned char> alpha(2, 1);
  ZerivBase::Mosaic::importSourcePixels(*vigra_ext::openSourceDecoder(file), rgb, alpha);
  const auto p0 = *rgb.upperLeft();
  const auto p1 = *(rgb.upperLeft() + vigra::Diff2D(1, 0));
  EXPECT_EQ(p0, vigra::RGBValue<unsigned char>(255, 128, 0));
  EXPECT_EQ(p1, vigra::RGBValue<unsigned char>(1, 2, 3));
  EXPECT_EQ(*alpha.upperLeft(), 255);
  EXPECT_EQ(*(alpha.upperLeft() + vigra::Diff2D(1, 0)), 0);
}

TEST(FileRemapperFlatfield, ImageIsDividedByTheNormalisedField) {
  vigra::FImage field(2, 2);
  field(0, 0) = 1.0f;
  field(1, 0) = 2.0f;
  field(0, 1) = 1.0f;
  field(1, 1) = 0.0f;  // no value: the pixel stays
  vigra::BImage image(2, 2);
  image.init(100);
  // The gain is the mean divided by the field value: 4/3 where the field is 1 and 2/3 where it is
  // 2, so 100 becomes 133 and 67 after rounding. The zero must stay out of the mean as well:
  // counting it would make the mean 1 and leave 100 where 133 is expected.
  ZerivBase::Mosaic::applyFlatfieldGain(image, ZerivBase::Mosaic::flatfieldGain(field, 2, 2, "a.tif"));
  // mean of the positive values is 4/3
  EXPECT_EQ(image(0, 0), 133);
  EXPECT_EQ(image(1, 0), 67);
  EXPECT_EQ(image(0, 1), 133);
  EXPECT_EQ(image(1, 1), 100);
  // The field is 2 x 2 but the image is said to be 3 x 2; a field of another size is refused, not
  // stretched.
  EXPECT_THROW(ZerivBase::Mosaic::flatfieldGain(field, 3, 2, "a.tif"), std::runtime_error);
}

TEST(FileRemapperFlatfield, LoaderChecksTheFieldAndReportsInOrder) {
  const auto dir = file_test::freshFolder("flatfield_loader");
  vigra::BRGBImage src(8, 4);
  src.init(vigra::RGBValue<unsigned char>(100, 100, 100));
  const std::string srcFile = (dir / "photo.tif").string();
  vigra::exportImage(vigra::srcImageRange(src), vigra::ImageExportInfo(srcFile.c_str()));
  vigra::FImage grey(8, 4);
  // A constant field gives a gain of 1 everywhere, so this case is about the order of the steps
  // and not about changed pixels.
  grey.init(1.0f);
  const std::string greyFile = (dir / "flat1.tif").string();
  vigra::exportImage(vigra::srcImageRange(grey), vigra::ImageExportInfo(greyFile.c_str()));
  // The photo's own pixels are saved again to serve as the three-band flat field that the loader
  // has to refuse.
  const std::string rgbFile = (dir / "flat3.tif").string();
  vigra::exportImage(vigra::srcImageRange(src), vigra::ImageExportInfo(rgbFile.c_str()));

  using Remapper = ZerivBase::Mosaic::FileRemapper<vigra::CachedFileImage<vigra::RGBValue<unsigned char>>,
                                                   vigra::CachedFileImage<unsigned char>>;
  // The two passes differ only in the flat-field file: the one-band file has to go through, the
  // three-band file has to fail.
  for (const bool oneBand : {true, false}) {
    SCOPED_TRACE(oneBand);
    ZerivBase::SrcPanoImage image = mosaic_test::equirectSource(8, 4);
    image.setFilename(srcFile);
    image.setVigCorrMode(2);
    image.setFlatfieldFilename(oneBand ? greyFile : rgbFile);
    auto pano = mosaic_test::documentWith({image}, mosaic_test::equirectPanorama(8, 4));
    Remapper remapper;
    file_test::RecordingMultiDisplay progress;
    if (oneBand) {
      auto* remapped = remapper.loadAndRemap(*pano, pano->outputOptions(), 0, vigra::Rect2D(0, 0, 8, 4), progress);
      ASSERT_NE(remapped, nullptr);
      // The remapper keeps a pointer to the image it handed out last. The caller returns that
      // image through releaseRemapped once it is done with it.
      EXPECT_EQ(remapper.lastRemapped, remapped);
      remapper.releaseRemapped(remapped);
      const std::vector<std::string> expected{"loading photo.tif", "flatfield vignetting correction photo.tif",
                                              "remapping photo.tif"};
      EXPECT_EQ(progress.messages, expected);
    } else {
      // The exception is caught by hand because its text is checked too. The search is for a
      // substring, since vigra adds its own words around the message.
      try {
        remapper.loadAndRemap(*pano, pano->outputOptions(), 0, vigra::Rect2D(0, 0, 8, 4), progress);
        ADD_FAILURE() << "a three-band flat field was accepted";
      } catch (const vigra::PreconditionViolation& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "flatfield vignetting correction: Only single channel flatfield images are supported\n"),
                  std::string::npos);
      }
      // The band check comes after the correction has been announced and before remapping starts,
      // so this is the last message.
      EXPECT_EQ(progress.messages.back(), "flatfield vignetting correction photo.tif");
      // A failed load must leave no result behind in lastRemapped.
      EXPECT_EQ(remapper.lastRemapped, nullptr);
    }
  }
  // Releasing null has to be accepted, even by a remapper that has loaded nothing.
  Remapper().releaseRemapped(nullptr);
}

// Files read ahead: each image still gets its own pixels, a file that cannot be read fails at
// its own turn with the error of a plain read, and a read taken for another file is not used.
TEST(FileRemapperReadAhead, EachImageGetsItsOwnFileAndError) {
  const auto dir = file_test::freshFolder("read_ahead");
  // Each photo has a single flat colour, so one pixel of the remapped image is enough to tell
  // which file it came from.
  const auto photo = [&](const std::string& name, unsigned char value) {
    vigra::BRGBImage src(8, 4);
    src.init(vigra::RGBValue<unsigned char>(value, value, value));
    const std::string file = (dir / name).string();
    vigra::exportImage(vigra::srcImageRange(src), vigra::ImageExportInfo(file.c_str()));
    return file;
  };
  const std::string dark = photo("dark.tif", 10), bright = photo("bright.tif", 200);
  const std::string broken = (dir / "broken.tif").string();
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // anything tries to read it as an image.
  std::ofstream(broken) << "not an image";

  using Remapper = ZerivBase::Mosaic::FileRemapper<vigra::CachedFileImage<vigra::RGBValue<unsigned char>>,
                                                   vigra::CachedFileImage<unsigned char>>;
  const auto document = [](const std::vector<std::string>& files) {
    std::vector<ZerivBase::SrcPanoImage> images;
    for (const std::string& f : files) {
      images.push_back(mosaic_test::equirectSource(8, 4));
      images.back().setFilename(f);
    }
    return mosaic_test::documentWith(images, mosaic_test::equirectPanorama(8, 4));
  };
  // Loads image i, reads one pixel in the middle of the 8 x 4 output and gives the image back. The
  // pixel is read before the release, because the remapped image is not to be used after it.
  const auto centre = [](Remapper& remapper, const ZerivBase::Panorama& pano, unsigned i) {
    file_test::RecordingMultiDisplay progress;
    auto* remapped = remapper.loadAndRemap(pano, pano.outputOptions(), i, vigra::Rect2D(0, 0, 8, 4), progress);
    const int value = remapped->getPixel(4, 2).red();
    remapper.releaseRemapped(remapped);
    return value;
  };
  // Returns the text of the exception, or "no error" when the load succeeds, so that failures of
  // different remappers can be compared as strings.
  const auto errorOf = [](Remapper& remapper, const ZerivBase::Panorama& pano, unsigned i) {
    file_test::RecordingMultiDisplay progress;
    try {
      remapper.releaseRemapped(
          remapper.loadAndRemap(pano, pano.outputOptions(), i, vigra::Rect2D(0, 0, 8, 4), progress));
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };

  auto pano = document({dark, bright, broken});
  // A remapper without any read-ahead supplies the reference values. They are measured, not
  // assumed to be 10 and 200, because the comparison is between two ways of reading and not with
  // the source colours.
  Remapper plain;
  const int darkValue = centre(plain, *pano, 0), brightValue = centre(plain, *pano, 1);
  const std::string plainError = errorOf(plain, *pano, 2);
  // Without these two guards the later comparisons could pass for the wrong reason: equal values
  // could not reveal swapped files, and a broken file that loads would leave no error to compare.
  ASSERT_NE(darkValue, brightValue);
  ASSERT_NE(plainError, "no error");

  Remapper ahead;
  // Image 0 is left out on purpose, so the same remapper has to mix a plain read with reads made
  // ahead. The prefetch of the broken image must not throw here; its error is due only when image
  // 2 is loaded.
  ahead.prefetch(*pano, 1);
  ahead.prefetch(*pano, 2);
  ahead.prefetch(*pano, 2);  // asked twice, read once
  EXPECT_EQ(darkValue, centre(ahead, *pano, 0));
  EXPECT_EQ(brightValue, centre(ahead, *pano, 1));
  EXPECT_EQ(plainError, errorOf(ahead, *pano, 2));

  // Image 1 was read ahead from the bright file; by its turn it names the dark one.
  Remapper changed;
  changed.prefetch(*pano, 1);
  auto renamed = document({dark, dark});
  EXPECT_EQ(darkValue, centre(changed, *renamed, 1));

  // Reads still under way when the remapper goes are waited for.
  Remapper dropped;
  dropped.prefetch(*pano, 0);
  // This read fails and nobody asks for its result, so its error has to vanish quietly when the
  // remapper is destroyed.
  dropped.prefetch(*pano, 2);
}

// A photo cut by another program between the reading of its header and of its pixels: on
// the stitching thread and on the read-ahead thread alike, the image's turn fails naming it
// and the process lives on.
TEST(FileRemapperReadAhead, APhotoCutWhileItIsReadIsANamedError) {
  const auto dir = file_test::freshFolder("cut_while_read");
  vigra::BRGBImage src(600, 300);
  src.init(vigra::RGBValue<unsigned char>(90, 120, 150));
  using Remapper = ZerivBase::Mosaic::FileRemapper<vigra::CachedFileImage<vigra::RGBValue<unsigned char>>,
                                                   vigra::CachedFileImage<unsigned char>>;
  const struct {
    const char* name;
    bool readAhead;
  } cases[] = {{"read at its turn", false}, {"read ahead", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir / "photo.tif").string();
    vigra::ImageExportInfo info(file.c_str());
    // Uncompressed, the pixels take 600 * 300 * 3 = 540000 bytes, so a cut at 100000 bytes is
    // certain to remove some. A single flat colour could compress to less than that, and truncate
    // would then lengthen the file.
    info.setCompression("NONE");
    // The photo is written anew in each pass, because the pass before left it cut.
    vigra::exportImage(vigra::srcImageRange(src), info);
    std::vector<ZerivBase::SrcPanoImage> images{mosaic_test::equirectSource(600, 300)};
    images.back().setFilename(file);
    // The panorama is a tenth of the photo's size in each direction, which keeps the remapping
    // small; the photo has to be large only for the cut.
    auto pano = mosaic_test::documentWith(images, mosaic_test::equirectPanorama(60, 30));
    // The hook has to be in place before prefetch, since the read-ahead may open the file at once.
    // It can run on the read-ahead thread, and the name check limits it to this photo.
    vigra_ext::setSourceOpenedHook([&file](const std::string& opened) {
      if (opened == file) {
        EXPECT_EQ(0, ::truncate(file.c_str(), 100000));
      }
    });
    Remapper remapper;
    // This is the only difference between the two cases. The failure is still expected from
    // loadAndRemap below, not from prefetch.
    if (c.readAhead) remapper.prefetch(*pano, 0);
    file_test::RecordingMultiDisplay progress;
    try {
      remapper.releaseRemapped(
          remapper.loadAndRemap(*pano, pano->outputOptions(), 0, vigra::Rect2D(0, 0, 60, 30), progress));
      ADD_FAILURE() << "the cut photo was remapped";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(file)) << e.what();
    }
    // The hook holds a reference to file, which ends with this pass, so it must be removed before
    // the pass is over. Left in place it would also act on later tests.
    vigra_ext::setSourceOpenedHook(nullptr);
  }
}

}  // namespace
