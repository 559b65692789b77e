// The panorama script writer in project and optimiser form, the stitcher script and the
// document's text form.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "diagnostic_capture.h"
#include "panodata/Panorama.h"
#include "panodata/script/PanoramaScriptWriter.h"
#include "panodata/script/StitcherScriptWriter.h"
#include "panorama_fixtures.h"

using namespace ZerivBase;
using testing_panodata::photo;

namespace {

// The option lines that end the script of a document with default options, in project and in
// optimiser form alike. The golden texts are compared exactly, so the blank after a key with an
// empty value, as in kjblendOptions, counts too.
const char* const optionLines =
    "#zeriv_optimizeReferenceImage 0\n"
    "#zeriv_blender kjblend\n"
    "#zeriv_remapper mosaic\n"
    "#zeriv_kjblendOptions \n"
    "#zeriv_kjfuseOptions \n"
    "#zeriv_hdrmergeOptions \n"
    "#zeriv_outputLDRBlended true\n"
    "#zeriv_outputLDRLayers false\n"
    "#zeriv_outputLDRExposureRemapped false\n"
    "#zeriv_outputLDRExposureLayers false\n"
    "#zeriv_outputLDRExposureBlended false\n"
    "#zeriv_outputLDRExposureLayersFused false\n"
    "#zeriv_outputHDRBlended false\n"
    "#zeriv_outputHDRLayers false\n"
    "#zeriv_outputHDRStacks false\n"
    "#zeriv_outputLayersCompression LZW\n"
    "#zeriv_outputImageType tif\n"
    "#zeriv_outputImageTypeCompression LZW\n"
    "#zeriv_outputJPEGQuality 100\n"
    "#zeriv_outputImageTypeHDR exr\n"
    "#zeriv_outputImageTypeHDRCompression LZW\n";

UIntSet allImages(const Panorama& pano) {
  UIntSet all;
  for (unsigned int i = 0; i < pano.getImageCount(); ++i) all.insert(i);
  return all;
}

// Writes the given images with the document's own selection and options. The stream is new for
// each call, so it starts at the default precision of 6, which decides how the "p" line's numbers
// look.
std::string write(const Panorama& pano, bool forOptimizer, const UIntSet& imgs,
                  const std::string& prefix = "") {
  std::ostringstream o;
  EXPECT_TRUE(writePanoramaScript(pano, o, pano.optimizeVariables(), pano.outputOptions(), imgs,
                                  forOptimizer, prefix));
  return o.str();
}

std::string write(const Panorama& pano, bool forOptimizer) {
  return write(pano, forOptimizer, allImages(pano));
}

// The line of the text that begins with head; "" when there is none.
std::string lineStarting(const std::string& text, const std::string& head, int skip = 0) {
  // skip is decreased only on lines that match head, since the && stops earlier on others. It
  // therefore counts matching lines: 0 gives the first, 2 the third.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, head.size(), head) == 0 && skip-- == 0) return line;
  return "";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Two images, image 1 sharing image 0's lens (v, a b c, d e, g t), yaw 30 and a tiny pitch on
// image 1, whose yaw, pitch and roll are to be optimised; three control points.
void twoImageDocument(Panorama& pano) {
  SrcPanoImage a = photo("p0.jpg");
  a.setCropFactor(1.5);
  SrcPanoImage b = photo("p1.jpg", 30.0);
  b.setCropFactor(1.5);
  // Small enough for the optimiser form to write p0, because this pitch is also selected for
  // optimisation.
  b.setPitch(1e-14);
  pano.appendImage(a);
  pano.appendImage(b);
  pano.linkHFOV(0, 1);
  pano.linkRadialDistortion(0, 1);
  pano.linkRadialDistortionCenterShift(0, 1);
  pano.linkShear(0, 1);
  // One entry for each image. Image 0 stays empty, so the "v" lines name image 1 alone.
  OptimizeSelection sel(2);
  sel[1] = {"y", "p", "r"};
  pano.assignOptimizeVariables(sel);
  pano.appendControlPoint(ControlPoint(0, 10.5, 20.25, 1, 30, 40));
  pano.appendControlPoint(ControlPoint(0, 100, 200, 1, 130.125, 240));
  pano.appendControlPoint(ControlPoint(1, 5, 6, 0, 7, 8, 3));
}

TEST(ScriptWriterGolden, OptimiserFormOfTwoLinkedImages) {
  Panorama pano;
  twoImageDocument(pano);
  // Image 1 writes its linked values as "=0", a reference to image 0, while its own yaw stays the
  // plain value 30. The "v" lines come in the order r, p, y, as on the image line, and a bare "v"
  // closes the list.
  const std::string expected = std::string(
      "# PTOptimizer script, written by zeriv\n"
      "\n"
      "p f2 w4000 h2000 v360  n\"TIFF_m c:LZW r:CROP\"\n"
      "m g1 i0 f0 m2 p0.00784314\n"
      "\n"
      "# image lines\n"
      "#-zeriv  cropFactor=1.5\n"
      "i w400 h300 f0 v50 r0 p0 y0 a0 b0 c0 d0 e0 g0 t0  n\"p0.jpg\"\n"
      "#-zeriv  cropFactor=1.5\n"
      "i w400 h300 f0 v=0 r0 p0 y30 a=0 b=0 c=0 d=0 e=0 g=0 t=0  n\"p1.jpg\"\n"
      "\n"
      "\n"
      "# specify variables that should be optimized\n"
      "v r1\n"
      "v p1\n"
      "v y1\n"
      "v\n"
      "\n"
      "\n"
      "# control points\n"
      "c n0 N1 x10.5 y20.25 X30 Y40 t0\n"
      "c n0 N1 x100 y200 X130.125 Y240 t0\n"
      "c n1 N0 x5 y6 X7 Y8 t3\n"
      "\n") + optionLines;
  EXPECT_EQ(write(pano, true), expected);
}

TEST(ScriptWriter, EmptyDocumentThroughWriteData) {
  Panorama pano;
  std::ostringstream o;
  EXPECT_EQ(writeData(pano, o), kDocumentDataSuccess);
  // Unlike the optimiser form, the project form starts with the version line and puts E0 R0 on the
  // "p" line. Without images or points the section headings and the closing "v" are still written.
  const std::string expected = std::string(
      "# zeriv project file\n"
      "#zeriv_ptoversion 2\n"
      "p f2 w4000 h2000 v360  E0 R0 n\"TIFF_m c:LZW r:CROP\"\n"
      "m g1 i0 f0 m2 p0.00784314\n"
      "\n"
      "# image lines\n"
      "\n"
      "\n"
      "# specify variables that should be optimized\n"
      "v\n"
      "\n"
      "\n"
      "# control points\n"
      "\n") + optionLines;
  EXPECT_EQ(o.str(), expected);
}

TEST(ScriptWriter, SubsetIsRenumbered) {
  Panorama pano;
  testing_panodata::fill(pano, 6);
  // With images 2, 4 and 5 written, they become 0, 1 and 2. The yaw link of image 5 to image 2
  // must therefore read y=0, and the control point from 2 to 5 must read n0 N2.
  pano.linkYaw(2, 5);
  pano.linkPitch(3, 4);
  pano.appendControlPoint(ControlPoint(2, 1, 1, 5, 2, 2));
  pano.appendControlPoint(ControlPoint(2, 1, 1, 3, 2, 2));
  const std::string text = write(pano, false, {2, 4, 5});
  EXPECT_TRUE(contains(lineStarting(text, "i ", 2), " y=0 "));
  // Image 4's pitch partner is not written: a value, not a link.
  EXPECT_TRUE(contains(lineStarting(text, "i ", 1), " p0 "));
  // The crop factor comment also contains "=", but it stands on its own line and does not begin
  // with "i ", so this sees the image line alone.
  EXPECT_FALSE(contains(lineStarting(text, "i ", 1), "="));
  EXPECT_EQ(lineStarting(text, "c "), "c n0 N2 x1 y1 X2 Y2 t0");
  // The second control point touches image 3, which is not in the set, so it is left out rather
  // than written with a number that names nothing.
  EXPECT_EQ(lineStarting(text, "c ", 1), "");
}

TEST(ScriptWriter, LinkedGroupWritesNoOptimiseLine) {
  Panorama pano;
  testing_panodata::fill(pano, 5);
  pano.linkRadialDistortion(1, 4);
  OptimizeSelection sel(5);
  // Image 4 is written as image 1. Its "a" follows image 1 of the document, written as image 0, so
  // no "v a1" appears; "v" is not linked and gives "v v1".
  sel[4] = {"a", "v"};
  pano.assignOptimizeVariables(sel);
  const std::string text = write(pano, true, {1, 4});
  EXPECT_TRUE(contains(lineStarting(text, "i ", 1), " a=0 b=0 c=0 "));
  EXPECT_FALSE(contains(text, "v a1\n"));
  EXPECT_TRUE(contains(text, "v v1\n"));
  // The first written image never carries a link.
  pano.linkYaw(0, 1);
  // Image 1's yaw partner, image 0, is not in the set, so the first line must show plain values.
  EXPECT_FALSE(contains(lineStarting(write(pano, false, {1, 4}), "i "), "="));
}

TEST(ScriptWriter, OptimiserFormLeavesOutOtherVariables) {
  Panorama pano;
  testing_panodata::fill(pano, 1);
  OptimizeSelection sel(1);
  sel[0] = {"Eev"};
  pano.assignOptimizeVariables(sel);
  // Photometric variables, vignetting tokens and masks belong to the project form. The same
  // document is written both ways to show that the selection itself is still there.
  const std::string optimiser = write(pano, true);
  EXPECT_FALSE(contains(optimiser, "Eev"));
  EXPECT_FALSE(contains(optimiser, "Vm"));
  EXPECT_FALSE(contains(optimiser, "# masks"));
  const std::string project = write(pano, false);
  EXPECT_TRUE(contains(lineStarting(project, "i "), " Eev0 "));
  EXPECT_TRUE(contains(project, "\nv Eev0\nv\n"));
}

TEST(ScriptWriter, OptimiserSubstitutesOnlyOptimisedStartValues) {
  struct Case {
    const char* key;
    double value;
    bool optimised;
    bool forOptimizer;
    // Includes the blanks on both sides, so that " r0 " cannot match the beginning of a longer
    // number.
    const char* token;
  };
  // In the optimiser form a selected start value close to zero becomes 0: 1e-14 and -5e-14 do,
  // 2e-13 does not, and the sign plays no part. A selected "a" of exactly 0 becomes 1e-05 instead,
  // whereas "d" and "t" stay 0. Without the selection, or in the project form, the value is
  // written as it is.
  const Case cases[] = {
      {"r", 1e-14, true, true, " r0 "},       {"r", 2e-13, true, true, " r2e-13 "},
      {"r", 1e-14, false, true, " r1e-14 "},  {"r", 1e-14, true, false, " r1e-14 "},
      {"a", 0.0, true, true, " a1e-05 "},     {"a", 0.0, false, true, " a0 "},
      {"a", 0.0, true, false, " a0 "},        {"d", 0.0, true, true, " d0 "},
      {"t", 0.0, true, true, " t0 "},         {"y", -5e-14, true, true, " y0 "},
  };
  for (const Case& c : cases) {
    Panorama pano;
    SrcPanoImage img = photo("x.jpg");
    img.setVar(c.key, c.value);
    pano.appendImage(img);
    OptimizeSelection sel(1);
    if (c.optimised) sel[0] = {c.key};
    pano.assignOptimizeVariables(sel);
    EXPECT_TRUE(contains(lineStarting(write(pano, c.forOptimizer), "i "), c.token))
        << c.key << " " << c.value << " optimised " << c.optimised << " optimiser " << c.forOptimizer;
    EXPECT_DOUBLE_EQ(pano.imageAt(0).getVar(c.key), c.value);  // the document is unchanged
  }
}

TEST(ScriptWriter, CropCommentAndTail) {
  Panorama pano;
  SrcPanoImage img = photo("x.jpg");
  img.setAutoCenterCrop(true);
  img.setActive(false);
  pano.appendImage(img);
  std::string text = write(pano, false);
  // The crop mode is still 0, so the centring flag is not mentioned and the image line has no S
  // token.
  EXPECT_EQ(lineStarting(text, "#-zeriv"), "#-zeriv  cropFactor=0 disabled");
  EXPECT_FALSE(contains(lineStarting(text, "i "), " S"));

  img.setCropMode(1);
  img.setCropRect(vigra::Rect2D(10, 20, 300, 250));
  pano.replaceImage(0, img);
  text = write(pano, true);
  EXPECT_EQ(lineStarting(text, "#-zeriv"), "#-zeriv  autoCenterCrop=1 cropFactor=0 disabled");
  // Rect2D takes left, top, right, bottom, but the token lists left, right, top, bottom: (10, 20,
  // 300, 250) becomes S10,300,20,250. The optimiser form carries the crop as well.
  EXPECT_TRUE(contains(lineStarting(text, "i "), "t0  S10,300,20,250 n\"x.jpg\""));
}

TEST(ScriptWriter, ProjectTailTokensAndMasks) {
  Panorama pano;
  SrcPanoImage img = photo("x.jpg");
  img.setFlatfieldFilename("flat field.tif");
  img.setResponseType(1);
  ImageMask mask;
  mask.setMaskType(ImageMask::Positive);
  mask.setPoints({{1.123456789, 2}, {100, 2}, {100, 50.5}});
  img.addMask(mask);
  // Goes in first so that the image with the mask is number 1, and the "k i1" below proves that
  // the mask line names its image.
  pano.appendImage(photo("y.jpg"));
  pano.appendImage(img);
  const std::string text = write(pano, false);
  EXPECT_TRUE(contains(lineStarting(text, "i ", 1), "  Vm5 Vf\"flat field.tif\" Rt1 n\"x.jpg\""));
  // Mask corners carry 6 significant digits whatever the main stream carries.
  EXPECT_TRUE(contains(text, "\n\n# masks\nk i1 t1 p\"1.12346 2 100 2 100 50.5\"\n\n#zeriv_"));
  // Image 0 has no mask, and the heading is left out when none of the written images has one.
  EXPECT_FALSE(contains(write(pano, false, {0}), "# masks"));
}

TEST(ScriptWriter, StripPrefix) {
  Panorama pano;
  pano.appendImage(photo("/pano/a.jpg"));
  // A name equal to the prefix is stripped to nothing and written as an empty quoted name. A name
  // that does not begin with the prefix, like the next one, stays whole.
  pano.appendImage(photo("/pano/"));
  pano.appendImage(photo("/other/b.jpg"));
  const std::string text = write(pano, false, allImages(pano), "/pano/");
  EXPECT_TRUE(contains(lineStarting(text, "i ", 0), "n\"a.jpg\""));
  EXPECT_TRUE(contains(lineStarting(text, "i ", 1), "n\"\""));
  EXPECT_TRUE(contains(lineStarting(text, "i ", 2), "n\"/other/b.jpg\""));
  EXPECT_TRUE(contains(lineStarting(write(pano, false), "i "), "n\"/pano/a.jpg\""));
}

TEST(ScriptWriter, PrecisionCarriesOverToTheNextCall) {
  Panorama pano;
  testing_panodata::fill(pano, 1);
  PanoramaOptions opts = pano.outputOptions();
  opts.setHorizontalFov(123.456789012, false);
  pano.assignOutputOptions(opts);
  std::ostringstream o;
  ASSERT_TRUE(writePanoramaScript(pano, o, pano.optimizeVariables(), opts, {0}, false));
  // The "p" line is written with the precision the stream arrives with, here the default 6, so
  // 123.456789012 is shortened to 123.457. The writer then raises it to 15 for later lines and
  // leaves it there.
  EXPECT_TRUE(contains(o.str(), " v123.457 "));
  EXPECT_EQ(o.precision(), 15);
  std::ostringstream second;
  // Puts a new stream in the state the first call left behind, so the same field of view is now
  // written in full.
  second.precision(15);
  ASSERT_TRUE(writePanoramaScript(pano, second, pano.optimizeVariables(), opts, {0}, false));
  EXPECT_TRUE(contains(second.str(), " v123.456789012 "));
}

// A decimal comma and digit grouping, as many locales have.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Groups of three digits: under this locale 1000 would print as 1.000 and 1.5 as 1,5.
  std::string do_grouping() const override { return "\3"; }
};

TEST(ScriptWriter, NumbersIgnoreTheGlobalLocale) {
  Panorama pano;
  // More than 1000 images are needed for an image number long enough to be grouped.
  testing_panodata::fill(pano, 1001);
  SrcPanoImage img = pano.imageCopy(0);
  ImageMask mask;
  mask.setPoints({{1.5, 2}, {100, 2}, {100, 50}});
  img.addMask(mask);
  pano.setImageParameters(0, img);
  OptimizeSelection sel(1001);
  sel[1000] = {"y"};
  pano.assignOptimizeVariables(sel);
  // A new string stream takes the global locale, so the one made inside write() gets the comma.
  // The locale owns the facet and deletes it, so it is not freed here.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const std::string text = write(pano, false);
  // Restored before the checks, so that gtest's own output and the tests that run later are not
  // affected.
  std::locale::global(previous);
  EXPECT_TRUE(contains(text, "\nv y1000\n"));
  EXPECT_TRUE(contains(text, "k i0 t0 p\"1.5 2 100 2 100 50\""));
  EXPECT_TRUE(contains(text, " y10000 "));
}

TEST(ScriptWriter, NumbersIgnoreTheStreamLocale) {
  // A stream with a decimal comma and digit grouping still gets full stops.
  Panorama pano;
  twoImageDocument(pano);
  std::ostringstream o;
  o.imbue(std::locale(std::locale::classic(), new CommaPunct));
  ASSERT_TRUE(writePanoramaScript(pano, o, pano.optimizeVariables(), pano.outputOptions(),
                                  allImages(pano), true));
  // The reference comes from a stream with the default locale, so equality covers the numbers of
  // the whole script.
  EXPECT_EQ(o.str(), write(pano, true));
}

TEST(ScriptWriterUnsafe, TextsThatWouldInjectLinesAreRefused) {
  struct Case {
    const char* what;
    std::string fileName;
    std::string flatfield;
    std::string blendOptions;
    bool projectOk;
    bool optimiserOk;
  };
  const Case cases[] = {
      {"plain", "a b.jpg", "", "--fine 1", true, true},
      {"quote_in_name", "a\" n\"evil.jpg", "", "", false, true},
      {"newline_in_name", "a.jpg\"\ni w1 h1 n\"evil.jpg", "", "", false, true},
      {"cr_in_name", "a\r.jpg", "", "", false, true},
      {"quote_in_flatfield", "a.jpg", "f\"f.tif", "", false, true},
      {"newline_in_option", "a.jpg", "", "x\nc n0 N0", false, false},
  };
  for (const Case& c : cases) {
    Panorama pano;
    SrcPanoImage img = photo(c.fileName);
    img.setFlatfieldFilename(c.flatfield);
    pano.appendImage(photo("first.jpg"));
    pano.appendImage(img);
    PanoramaOptions opts = pano.outputOptions();
    opts.kjblendOptions = c.blendOptions;
    pano.assignOutputOptions(opts);
    for (bool forOptimizer : {false, true}) {
      // The capture and the stream are new for each form, so the message and the empty text
      // checked below belong to this one call.
      DiagnosticCapture diag;
      std::ostringstream o;
      const bool ok = writePanoramaScript(pano, o, pano.optimizeVariables(), opts, {0, 1}, forOptimizer);
      EXPECT_EQ(ok, forOptimizer ? c.optimiserOk : c.projectOk) << c.what << " " << forOptimizer;
      if (!ok) {
        // The refusal comes before anything is written, so a caller does not end up with half a
        // script.
        EXPECT_EQ(o.str(), "") << c.what;
        EXPECT_TRUE(contains(diag.text(), "ERROR: ")) << c.what;
        continue;
      }
      // Whatever is written keeps one line per image and names only the real ones.
      EXPECT_EQ(lineStarting(o.str(), "i ", 2), "") << c.what;
      if (forOptimizer && c.fileName.find_first_of("\"\r\n") != std::string::npos) {
        // The unusable name is replaced by "image" and the image's number; the altered image is
        // the second one, hence image1.
        EXPECT_TRUE(contains(lineStarting(o.str(), "i ", 1), " n\"image1\"")) << c.what;
      }
    }
    std::ostringstream data;
    // writeData uses the project form, so its result follows projectOk.
    EXPECT_EQ(writeData(pano, data), c.projectOk ? kDocumentDataSuccess : kDocumentDataInvalid);
  }
}

TEST(ScriptWriterUnsafe, ImageOutsideTheDocumentIsRefused) {
  Panorama pano;
  testing_panodata::fill(pano, 2);
  DiagnosticCapture diag;
  std::ostringstream o;
  // Image 0 exists, yet nothing is written for it: the whole set is checked first.
  EXPECT_FALSE(writePanoramaScript(pano, o, pano.optimizeVariables(), pano.outputOptions(), {0, 7}, false));
  EXPECT_EQ(o.str(), "");
  EXPECT_FALSE(writeStitcherScript(pano, o, pano.outputOptions(), {7}));
  EXPECT_EQ(o.str(), "");
}

// A stream buffer that accepts nothing, as a full disk does.
class FullDiskBuffer : public std::streambuf {
 protected:
  // Returning eof from overflow and 0 from xsputn makes the ostream set its error state, which is
  // what writeData has to notice.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(ScriptWriter, WriteDataReportsAFailingStream) {
  Panorama pano;
  testing_panodata::fill(pano, 2);
  FullDiskBuffer full;
  std::ostream o(&full);
  DiagnosticCapture diag;
  EXPECT_EQ(writeData(pano, o), kDocumentDataStreamFailed);
  EXPECT_TRUE(contains(diag.text(), "ERROR: "));
}

TEST(StitcherScript, EmptySetAndImageLines) {
  Panorama pano;
  std::ostringstream empty;
  ASSERT_TRUE(writeStitcherScript(pano, empty, pano.outputOptions(), {}));
  EXPECT_EQ(empty.str(),
            "# PTStitcher script, written by zeriv\n\n"
            "p f2 w4000 h2000 v360  n\"TIFF_m c:LZW r:CROP\"\n"
            "m g1 i0 f0 m2 p0.00784314\n"
            "\n# output image lines\n\n");

  testing_panodata::fill(pano, 2);
  pano.linkYaw(0, 1);  // image 1 takes yaw 0 from image 0
  SrcPanoImage cropped = pano.imageCopy(1);
  cropped.setCropMode(1);
  cropped.setCropRect(vigra::Rect2D(1, 2, 300, 200));
  pano.setImageParameters(1, cropped);
  // Links the yaw again after image 1's parameters were put back, so that the 12.5 set on image 0
  // below reaches it.
  pano.linkYaw(0, 1);
  SrcPanoImage img0 = pano.imageCopy(0);
  img0.setYaw(12.5);
  pano.setImageParameters(0, img0);
  std::ostringstream o;
  ASSERT_TRUE(writeStitcherScript(pano, o, pano.outputOptions(), {0, 1}));
  EXPECT_EQ(lineStarting(o.str(), "o "),
            "o w400 h300 f0 a0 b0 c0 d0 e0 g0 p0 r0 t0 v50 y12.5  n\"p0\"");
  // The stitcher script has no link syntax here: the shared yaw appears as the value y12.5 on both
  // lines. Parameters run in alphabetical order, and the crop follows the name instead of
  // preceding it.
  EXPECT_EQ(lineStarting(o.str(), "o ", 1),
            "o w400 h300 f0 a0 b0 c0 d0 e0 g0 p0 r0 t0 v50 y12.5  n\"p1\" S1,300,2,200");

  pano.renameImageFile(0, "a\"\nb");
  DiagnosticCapture diag;
  std::ostringstream refused;
  EXPECT_FALSE(writeStitcherScript(pano, refused, pano.outputOptions(), {0, 1}));
  EXPECT_EQ(refused.str(), "");
  EXPECT_TRUE(contains(diag.text(), "a\"\\nb"));  // the message stays one line
}

}  // namespace
