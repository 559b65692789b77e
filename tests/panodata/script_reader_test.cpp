// The project script reader: line kinds, option lines, other programs' comment lines, and the
// checks that keep out-of-range numbers out of the document.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>

#include "diagnostic_capture.h"
#include "panodata/Panorama.h"
#include "panodata/script/PanoramaScriptWriter.h"
#include "panodata/script/ProjectScriptReader.h"
#include "panorama_fixtures.h"

using namespace ZerivBase;

namespace {

// Drives the project reader by two routes. The load helper calls loadPTScript and hands back the
// memento with the captured messages, for tests of what a line turns into; readData works on a
// whole Panorama, for tests of result codes and of a refused text leaving the document as it was.
// Bad input falls into two groups: some is dropped or replaced by a default while the read
// succeeds, some refuses the whole text. Tests look at the success flag before they index into
// images or points, because a refused read promises neither.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Two plain images, to which the lines of a test are appended.
const std::string twoImages =
    "i w400 h300 f0 v50 y0 n\"a.jpg\"\n"
    "i w400 h300 f0 v50 y10 n\"b.jpg\"\n";

struct Read {
  bool ok = false;
  PanoramaMemento memento;
  int version = 0;
  std::string diagnostics;
};

Read load(const std::string& text, const std::string& prefix = "") {
  Read r;
  // The capture has to exist before the reader runs, and its text is copied out because it ends
  // with this function.
  DiagnosticCapture diag;
  std::istringstream in(text);
  r.ok = loadPTScript(r.memento, in, r.version, prefix);
  r.diagnostics = diag.text();
  return r;
}

TEST(ProjectReader, EmptyTextGivesThePresets) {
  Panorama pano;
  // An empty stream is still good until something is read from it, so this counts as an empty
  // project and not as a failed stream.
  std::istringstream in("");
  EXPECT_EQ(readData(pano, in), kDocumentDataSuccess);
  EXPECT_EQ(pano.getImageCount(), 0u);
  const PanoramaOptions& o = pano.outputOptions();
  EXPECT_FALSE(o.tiffSaveCropped);
  EXPECT_EQ(o.blender, 2);
  EXPECT_EQ(o.remapper, 0);
  EXPECT_TRUE(o.outputLDRBlended);
  EXPECT_FALSE(o.outputHDRStacks);
}

TEST(ProjectReader, StreamThatIsNotGood) {
  Panorama pano;
  testing_panodata::fill(pano, 1);
  std::istringstream in("");
  // Sets the flag before the first read. The same empty text as above now fails, because the state
  // of the stream is tested before its content.
  in.setstate(std::ios::eofbit);
  DiagnosticCapture diag;
  EXPECT_EQ(readData(pano, in), kDocumentDataStreamFailed);
  EXPECT_TRUE(contains(diag.text(), "WARN: "));
  EXPECT_TRUE(contains(diag.text(), "ZerivBase::Panorama::readData(): Failed to read from dataInput."));
  EXPECT_EQ(pano.getImageCount(), 1u);
}

TEST(ProjectReader, WrittenProjectComesBackWithVersionAndAutoMatchedPoints) {
  Panorama pano;
  testing_panodata::fill(pano, 2);
  ControlPoint cp(0, 1, 2, 1, 3, 4);
  // The 0 does not survive the round trip: the point comes back with autoMatched 1.
  cp.autoMatched = 0;
  pano.appendControlPoint(cp);
  PanoramaOptions opts = pano.outputOptions();
  // Differs from the 2.0 expected after reading, so a sigma taken from the text would show.
  opts.huberSigma = 5;
  pano.assignOutputOptions(opts);
  std::ostringstream o;
  ASSERT_EQ(writeData(pano, o), kDocumentDataSuccess);
  const Read r = load(o.str());
  ASSERT_TRUE(r.ok) << r.diagnostics;
  EXPECT_EQ(r.version, 2);
  EXPECT_EQ(r.memento.options.huberSigma, 2.0);  // the m-line's sigmas are not read back
  ASSERT_EQ(r.memento.controlPoints.size(), 1u);
  EXPECT_EQ(r.memento.controlPoints[0].autoMatched, 1);
  // Text that states no version counts as version 1, while the writer's own output above reads as
  // 2.
  EXPECT_EQ(load("").version, 1);
}

TEST(ProjectReader, OptionLines) {
  const Read r = load(
      "#zeriv_kjblendOptions  --a   --b\t1\n"
      "#zeriv_kjfuseOptions\n"
      "#zeriv_blender smartblender\n"
      "#zeriv_outputHDRBlended True\n"
      "#zeriv_outputLDRLayers true\n"
      "#zeriv_remapper PTmender\n"
      "#zeriv_outputImageType jpg and more\n"
      "#zeriv_outputJPEGQuality 85\n"
      "#zeriv_unknownKey 5\n");
  ASSERT_TRUE(r.ok);
  const PanoramaOptions& o = r.memento.options;
  // Runs of blanks and tabs shrink to one blank and the leading ones go, which turns "  --a
  // --b\t1" into "--a --b 1".
  EXPECT_EQ(o.kjblendOptions, "--a --b 1");
  EXPECT_EQ(o.kjfuseOptions, "");
  EXPECT_EQ(o.blender, 2);
  // Case matters: "True" does not switch an option on, "true" does.
  EXPECT_FALSE(o.outputHDRBlended);
  EXPECT_TRUE(o.outputLDRLayers);
  EXPECT_EQ(o.remapper, 1);
  // A one-word option ends at the first blank, so "and more" is dropped.
  EXPECT_EQ(o.outputImageType, "jpg");
  EXPECT_EQ(o.outputJPEGQuality, 85);
}

TEST(ProjectReader, PanoramaLine) {
  struct Case {
    const char* line;
    int format, quality;
    std::string compression;
    bool cropped, coordinates, warns;
  };
  // The quoted n value holds the format name followed by its own options. Quality stays 100 unless
  // q sets it. A compression the reader does not know, such as ZIP, keeps LZW and gives a warning,
  // but the read still succeeds.
  const Case cases[] = {
      {"p f2 w3000 h1500 v360 n\"JPEG q85\"", 0, 85, "LZW", false, false, false},
      {"p f2 w3000 h1500 v360 n\"TIFF_m p1 c:DEFLATE r:CROP\"", 3, 100, "DEFLATE", true, true, false},
      {"p f2 w3000 h1500 v360 n\"TIFF c:ZIP\"", 2, 100, "LZW", false, false, true},
      {"p f2 w3000 h1500 v360 n\"PNG\"", 1, 100, "LZW", false, false, false},
  };
  for (const Case& c : cases) {
    const Read r = load(c.line);
    ASSERT_TRUE(r.ok) << c.line;
    const PanoramaOptions& o = r.memento.options;
    EXPECT_EQ(o.outputFormat, c.format) << c.line;
    EXPECT_EQ(o.outputJPEGQuality, c.quality) << c.line;
    EXPECT_EQ(o.tiffCompression, c.compression) << c.line;
    EXPECT_EQ(o.tiffSaveCropped, c.cropped) << c.line;
    EXPECT_EQ(o.writeCoordinateImages, c.coordinates) << c.line;
    EXPECT_EQ(contains(r.diagnostics, "No valid tiff compression found"), c.warns) << c.line;
    EXPECT_EQ(o.width, 3000u);
    EXPECT_EQ(o.height, 1500u);
    EXPECT_EQ(o.colorCorrection, 0);
  }
}

TEST(ProjectReader, PanoramaLineRegionExposureAndColourReference) {
  // The two images are needed for b1: a reference to an image the text lacks would fall back to 0.
  // The S token lists left, right, top, bottom, whereas Rect2D takes the two corners, so
  // 10,2000,20,1000 becomes (10, 20, 2000, 1000).
  const Read r = load(twoImages + "p f2 w3000 h1500 v360 E1,5 R1 T8bit b1 S10,2000,20,1000 n\"PNG\"\n");
  ASSERT_TRUE(r.ok) << r.diagnostics;
  const PanoramaOptions& o = r.memento.options;
  EXPECT_DOUBLE_EQ(o.outputExposureValue, 1.5);
  EXPECT_EQ(o.outputMode, 1);
  EXPECT_EQ(o.outputPixelType, "8bit");
  EXPECT_EQ(o.colorCorrection, 2);
  EXPECT_EQ(o.colorReferenceImage, 1u);
  EXPECT_EQ(o.outputRegion, vigra::Rect2D(10, 20, 2000, 1000));

  const Read bad = load("p f2 w3000 h1500 v360 S10,2000 n\"PNG\"\n");
  ASSERT_TRUE(bad.ok);
  EXPECT_TRUE(contains(bad.diagnostics, "WARN: "));
  EXPECT_TRUE(contains(bad.diagnostics, "Could not parse crop string: 10,2000"));
  // A crop string that cannot be parsed costs only the crop: the region is the full 3000 x 1500
  // canvas.
  EXPECT_EQ(bad.memento.options.outputRegion, vigra::Rect2D(0, 0, 3000, 1500));
}

TEST(ProjectReader, ModeLine) {
  struct Case {
    const char* line;
    int acceleration;
  };
  // The stored acceleration is the f value plus one, f0 giving 1 and f1 giving 2. That leaves 0
  // for a line without f or with a value outside these two.
  for (const Case& c : {Case{"m g1.5 i2 f0", 1}, Case{"m g1.5 i2 f1", 2}, Case{"m g1.5 i2", 0},
                        Case{"m g1.5 i2 f7", 0}}) {
    const Read r = load(c.line);
    EXPECT_EQ(r.memento.options.remapAcceleration, c.acceleration) << c.line;
    EXPECT_EQ(r.memento.options.interpolator, 2);
    EXPECT_DOUBLE_EQ(r.memento.options.gamma, 1.5);
  }
}

TEST(ProjectReader, OptimiseLines) {
  // A word without a number means image 0, so "v y" selects the yaw of image 0. The word abc and
  // the bare v add nothing.
  const Read r = load(twoImages + "i w400 h300 f0 n\"c.jpg\"\nv y1 p1 r2\nv y\nv abc\nv\n");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.memento.optimizeSelection.size(), 3u);
  EXPECT_EQ(r.memento.optimizeSelection[0], (std::set<std::string>{"y"}));
  EXPECT_EQ(r.memento.optimizeSelection[1], (std::set<std::string>{"y", "p"}));
  EXPECT_EQ(r.memento.optimizeSelection[2], (std::set<std::string>{"r"}));

  // Words naming images the text lacks are skipped, never stored out of range.
  const Read beyond = load(twoImages + "v y1 p9 r99999999999\n");
  ASSERT_TRUE(beyond.ok);
  ASSERT_EQ(beyond.memento.optimizeSelection.size(), 2u);
  EXPECT_EQ(beyond.memento.optimizeSelection[1], (std::set<std::string>{"y"}));
  // A number too large to read is not taken as image 0, although a missing number is.
  EXPECT_TRUE(beyond.memento.optimizeSelection[0].empty());

  // Before the image lines the selection is sized to no images; the assembly resizes it.
  const Read early = load("v y0\n" + twoImages);
  ASSERT_TRUE(early.ok);
  // The early y0 is lost: the result is two empty sets, one for each image.
  EXPECT_EQ(early.memento.optimizeSelection, OptimizeSelection(2));
}

TEST(ProjectReader, OtherProgramsProjectFiles) {
  // Sizes and names come from the imgfile comments, the other values from the o-lines. The o-line
  // with y99 after the dummy image reaches neither picture, so the remaining two pair up with
  // first.jpg and second.jpg in order.
  const Read r = load(
      "# ptGui project file\n"
      "#-fileversion 8\n"
      "#-imgfile 640 480 \"first.jpg\"\n"
      "#-imgfile 640 480 \"second.jpg\"\n"
      "#-dummyimage\n"
      "o w1 h1 f0 y99\n"
      "o f0 y5\n"
      "o f0 y6\n"
      "v y1\n"
      "c n1 N2 x1 y2 X3 Y4 t0\n"
      "c n0 N1 x1 y2 X3 Y4 t0\n");
  ASSERT_TRUE(r.ok) << r.diagnostics;
  ASSERT_EQ(r.memento.sourceImages.size(), 2u);
  EXPECT_EQ(r.memento.sourceImages[0]->getFilename(), "first.jpg");
  EXPECT_EQ(r.memento.sourceImages[1]->getSize(), vigra::Size2D(640, 480));
  EXPECT_DOUBLE_EQ(r.memento.sourceImages[0]->getYaw(), 5.0);
  // In a file of this kind "v y1" does not select image 1, unlike in the project texts above.
  EXPECT_TRUE(r.memento.optimizeSelection[1].empty());
  // The offset of version 8 files: n1 N2 is the pair 0 1; n0 would be image -1 and is dropped.
  ASSERT_EQ(r.memento.controlPoints.size(), 1u);
  EXPECT_EQ(r.memento.controlPoints[0].image1, 0u);
  EXPECT_EQ(r.memento.controlPoints[0].image2, 1u);
  EXPECT_TRUE(contains(r.diagnostics, "WARN: "));
}

TEST(ProjectReader, ImageCommentLines) {
  // Comment records go to the images by position and count only when there are as many as images,
  // which is why a third image line is added to the usual two.
  const Read r = load(
      "#-zeriv  cropFactor=0\n"
      "#-zeriv  autoCenterCrop=1 cropFactor=1.6\n"
      "#-zeriv  cropFactor=1.6 disabled\n" +
      twoImages + "i w400 h300 f0 n\"c.jpg\"\n");
  ASSERT_TRUE(r.ok);
  const auto& imgs = r.memento.sourceImages;
  // A factor of 0 is not taken over; the image keeps 1.0.
  EXPECT_DOUBLE_EQ(imgs[0]->getCropFactor(), 1.0);
  // A record that does not name autoCenterCrop turns it off, whereas an image without a record has
  // it on.
  EXPECT_FALSE(imgs[0]->getAutoCenterCrop());
  EXPECT_DOUBLE_EQ(imgs[1]->getCropFactor(), 1.6);
  EXPECT_TRUE(imgs[1]->getAutoCenterCrop());
  EXPECT_TRUE(imgs[1]->getActive());
  EXPECT_FALSE(imgs[2]->getActive());
}

TEST(ProjectReader, MaskLines) {
  // A mask needs an image number and at least three points. Of the three lines after the first,
  // one has two points, one has no p and one has no i, so they are dropped without failing the
  // read.
  const Read r = load(twoImages +
                      "k i1 t1 p\"10 10 100 10 100 100\"\n"
                      "k i1 t0 p\"10 10 100 10\"\n"
                      "k i0 t0\n"
                      "k t0 p\"10 10 100 10 100 100\"\n"
                      "k i0 t4 p\"1 1 50 1 50 50 7\"\n");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.memento.sourceImages[1]->getMasks().size(), 1u);
  EXPECT_EQ(r.memento.sourceImages[1]->getMasks()[0].getMaskType(), ImageMask::Positive);
  ASSERT_EQ(r.memento.sourceImages[0]->getMasks().size(), 1u);
  EXPECT_EQ(r.memento.sourceImages[0]->getMasks()[0].points().size(), 3u);  // 7 unpaired
}

TEST(ProjectReaderChecks, OutOfRangeNumbersNeverReachTheDocument) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::size_t points;
    unsigned int optimizeReference, colorReference;
  };
  // Points and references to images that do not exist are dropped or set to 0 and the read
  // succeeds. An impossible canvas or image size refuses the text, as there is no sensible value
  // to put in its place.
  const Case cases[] = {
      {"point_beyond_images", twoImages + "c n0 N5 x1 y1 X1 Y1\nc n0 N1 x1 y1 X1 Y1\n", true, 1, 0, 0},
      {"negative_point_image", twoImages + "c n-1 N1 x1 y1 X1 Y1\n", true, 0, 0, 0},
      {"references_beyond", twoImages + "p f2 w100 h50 v360 k7 n\"PNG\"\n#zeriv_optimizeReferenceImage 9\n",
       true, 0, 0, 0},
      {"references_inside", twoImages + "p f2 w100 h50 v360 d1 n\"PNG\"\n#zeriv_optimizeReferenceImage 1\n",
       true, 0, 1, 1},
      {"negative_panorama_width", "p f2 w-5 h50 v360 n\"PNG\"\n", false, 0, 0, 0},
      {"zero_panorama_height", "p f2 w100 h0 v360 n\"PNG\"\n", false, 0, 0, 0},
      // The width change keeps the view but never rounds the height below one row.
      {"height_scaled_towards_zero", "p f2 w4000 h2 v360 n\"PNG\"\np f2 w600 v360 n\"PNG\"\n", true, 0, 0, 0},
      {"panorama_width_at_int_limit", "p f2 w2147483647 h50 v360 n\"PNG\"\n", false, 0, 0, 0},
      {"image_without_size", "i f0 y1 n\"a.jpg\"\n", false, 0, 0, 0},
      {"image_with_negative_size", "i w-400 h300 f0 n\"a.jpg\"\n", false, 0, 0, 0},
      {"image_with_huge_size", "i w99999999999 h300 f0 n\"a.jpg\"\n", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Read r = load(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.name << "\n" << r.diagnostics;
    // A refused text only has to give an error message; its memento is not looked at.
    if (!c.ok) {
      EXPECT_TRUE(contains(r.diagnostics, "ERROR: ")) << c.name;
      continue;
    }
    EXPECT_EQ(r.memento.controlPoints.size(), c.points) << c.name;
    EXPECT_EQ(r.memento.options.optimizeReferenceImage, c.optimizeReference) << c.name;
    EXPECT_EQ(r.memento.options.colorReferenceImage, c.colorReference) << c.name;
    // Matters for the canvas of 4000 x 2 narrowed to 600: 2 * 600 / 4000 is 0.3, which would round
    // to 0 rows, but 1 is kept.
    EXPECT_GE(r.memento.options.height, 1u) << c.name;
    // The indices are unsigned, so a -1 that slipped through would show up as a huge number and
    // fail these comparisons.
    for (const ControlPoint& cp : r.memento.controlPoints) {
      EXPECT_LT(cp.image1, r.memento.sourceImages.size()) << c.name;
      EXPECT_LT(cp.image2, r.memento.sourceImages.size()) << c.name;
    }
  }
}

TEST(ProjectReaderChecks, ForwardLinkFailsAndLeavesTheDocument) {
  Panorama pano;
  testing_panodata::fill(pano, 3);
  DiagnosticCapture diag;
  std::istringstream in(
      "i w4 h3 f0 n\"a.jpg\"\ni w4 h3 f0 v=2 n\"b.jpg\"\ni w4 h3 f0 n\"c.jpg\"\nc n0 N1");
  EXPECT_EQ(readData(pano, in), kDocumentDataInvalid);
  const std::string text = diag.text();
  EXPECT_TRUE(contains(text, "ZerivBase::PanoramaMemento::loadPTScript(): variables must be linked to an "
                             "image with a lower number\nnumber links: 2 images: 2\nerror on line 4:\n"
                             "c n0 N1\n"));
  EXPECT_TRUE(contains(text, "FATAL: "));
  EXPECT_TRUE(contains(text, "Could not parse the data input successfully."));
  EXPECT_EQ(pano.getImageCount(), 3u);
  // The text also has three images, so the count alone proves nothing; the old file name shows
  // that the document was not replaced.
  EXPECT_EQ(pano.imageAt(2).getFilename(), "p2");
}

TEST(ProjectReaderChecks, BadInputGivesAResultAndAMessage) {
  std::string binary;
  // As 131 is odd, each run of 256 steps yields every byte value once, zero and line feed
  // included, and the text is the same on each run.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  // Cut-off tokens, numbers that overflow and stray bytes. The last entry passes its length
  // because the zero byte inside would otherwise end the string early.
  const std::string cases[] = {
      "i w",
      "i w400 h300 n\"unclosed",
      "p f",
      "c n",
      "k i",
      "k i0 p\"",
      "v =",
      "#-imgfile",
      "#-imgfile x y",
      "#-zeriv cropFactor=",
      "#zeriv_",
      "p f2 w1e99 h1e99 v1e999 S99999999999,1,1,1 P\"x y\" n\"JPEG q99999999999\"",
      "i w400 h300 v1e999 y-1e999 a=99999999999 S-1,-1,-1,-1 n\"a\"",
      "q whatever\nz more\n\t\n",
      twoImages + "c n4294967295 N4294967296 x1e400 y-inf X.nan Y1",
      binary,
      std::string("i w400 h300 n\"a\0b\"\n", 20),
  };
  for (const std::string& text : cases) {
    Panorama pano;
    DiagnosticCapture diag;
    std::istringstream in(text);
    const int result = readData(pano, in);
    // Either outcome is fine here. What counts is that no exception escapes, that a refusal comes
    // with a message and that no point names an image beyond the list.
    EXPECT_TRUE(result == kDocumentDataSuccess || result == kDocumentDataInvalid) << text;
    if (result == kDocumentDataInvalid) {
      EXPECT_FALSE(diag.text().empty());
    }
    for (const ControlPoint& cp : pano.allControlPoints()) EXPECT_LT(cp.image2, pano.getImageCount());
  }
}

TEST(ProjectReaderLocale, NumbersDoNotDependOnTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied into a string because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string saved = previous ? previous : "C";
  // The two spellings name the same locale on different systems; one that takes effect is enough.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no decimal-comma locale installed";
  const std::string german = std::setlocale(LC_ALL, nullptr);
  // The C++ global locale too, so that default streams would use the decimal comma.
  const std::locale previousGlobal = std::locale::global(std::locale(german.c_str()));

  // Mixes decimal comma and decimal point on purpose: both have to be read alike whatever the
  // locale says.
  const Read r = load("i w400 h300 f0 v3,5 y3.5 n\"a.jpg\"\nc n0 N0 x1,25 y2.5 X0 Y0\n");
  // The reader must leave the process locale as it found it, so this is compared before the test
  // restores anything.
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), german);
  std::locale::global(previousGlobal);
  // Comes after the C++ locale, since setting a named global locale also changes the C one. Both
  // are restored ahead of the ASSERT below, which would leave the function and hand the German
  // locale to later tests.
  std::setlocale(LC_ALL, saved.c_str());

  ASSERT_TRUE(r.ok);
  EXPECT_DOUBLE_EQ(r.memento.sourceImages[0]->getHFOV(), 3.5);
  EXPECT_DOUBLE_EQ(r.memento.sourceImages[0]->getYaw(), 3.5);
  EXPECT_DOUBLE_EQ(r.memento.controlPoints[0].x1, 1.25);
}

}  // namespace

// A coordinate that is no number, or no position anywhere near its 400 x 300 photo, refuses the
// text at its line: such a point would reach the optimiser, which runs for minutes on it.
TEST(ProjectReaderPoints, ImpossibleCoordinatesRefuseTheTextNamingTheLine) {
  // A point may lie outside its photo by up to one photo size: for 400 x 300 that is x from -400
  // to 800 and y from -300 to 600. So 801 and -301 are refused, each one pixel too far. The
  // message writes x and y for the first image, X and Y for the second.
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"c n0 N1 xnan y10 X20 Y30", "coordinate x is nan"},
      {"c n0 N1 x10 yinf X20 Y30", "coordinate y is inf"},
      {"c n0 N1 x10 y10 X-inf Y30", "coordinate X is -inf"},
      {"c n0 N1 x-1e300 y10 X20 Y30", "coordinate x is -1e+300, far outside its photo of 400 x 300 pixels"},
      {"c n0 N1 x10 y10 X20 Y1e9", "coordinate Y is 1e+09, far outside"},
      {"c n0 N1 x801 y10 X20 Y30", "coordinate x is 801, far outside"},
      {"c n0 N1 x10 y-301 X20 Y30", "coordinate y is -301, far outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The point on line 4, after a good one; the refusal names its line wherever images come.
    for (const bool pointsFirst : {false, true}) {
      const std::string points = std::string("c n0 N1 x10 y10 X20 Y30\n") + c.line + "\n";
      const std::string text = pointsFirst ? "\n\n" + points + twoImages : twoImages + "\n" + points;
      const int line = pointsFirst ? 4 : 5;
      Panorama pano;
      // One image here against two in the text, so the count below reveals a document that was
      // replaced.
      testing_panodata::fill(pano, 1);
      DiagnosticCapture diag;
      std::istringstream in(text);
      EXPECT_EQ(kDocumentDataInvalid, readData(pano, in));
      EXPECT_TRUE(contains(diag.text(), c.why)) << diag.text();
      EXPECT_TRUE(contains(diag.text(), "(line " + std::to_string(line) + ")")) << diag.text();
      EXPECT_EQ(1u, pano.getImageCount()) << "the document changed";
    }
  }
  // Points a little outside their photo, up to its own size, are still read.
  const Read edge = load(twoImages + "c n0 N1 x-400 y600 X800 Y-0.5\n");
  ASSERT_TRUE(edge.ok) << edge.diagnostics;
  ASSERT_EQ(1u, edge.memento.controlPoints.size());
  EXPECT_EQ(-400.0, edge.memento.controlPoints[0].x1);
}
