#include "kjblend/kjblendmain.h"

#include "kjblend/RowBands.h"

#include "platform/run_temp_dir.h"
#include "tests/kjblend/jpeg_quality.h"
#include "tests/kjblend/rgba_file.h"
#include "tests/vigra_ext/cut_tiff_fixture.h"
#include "vigra_ext/impex/ExportImageWithAlpha.h"
#include "zeriv_utils/diagnostics.h"
#include "zeriv_utils/virProgress.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vigra/impex.hxx>
#include <vigra/impexalpha.hxx>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = 200, H = 60;

// A layer of the panorama's size: a flat grey with a gentle horizontal ramp over columns
// [x0, x1), alpha 0 elsewhere (and inside the optional hole).
void writeLayer(const fs::path& path, int x0, int x1, int grey, vigra::Rect2D hole = vigra::Rect2D()) {
  vigra::BRGBImage rgb(W, H, vigra::RGBValue<vigra::UInt8>(0, 0, 0));
  vigra::BImage alpha(W, H, vigra::UInt8(0));
  for (int y = 0; y < H; ++y)
    for (int x = x0; x < x1; ++x) {
      if (hole.contains(vigra::Point2D(x, y))) continue;
      const int v = grey + x / 20;
      rgb(x, y) = vigra::RGBValue<vigra::UInt8>(v, v, v);
      alpha(x, y) = 255;
    }
  vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(path.c_str()));
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Blended = rgba_test::RgbaFile;

Blended readBack(const fs::path& path) { return rgba_test::readRgba(path.string()); }

class RecordingProgress : public virProgress {
 public:
  bool Update(int percent, int) override {
    values.push_back(percent);
    return true;
  }
  bool IsCancelled() override { return cancelAfterFirst && !values.empty(); }
  std::vector<int> values;
  bool cancelAfterFirst = false;
};

class KjBlend : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = platform::runTempDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
  }
  int blend(const std::vector<std::string>& names, const fs::path& out, virProgress* p = nullptr,
            int jpeg = 0) {
    std::vector<const char*> argv;
    for (const auto& n : names) argv.push_back(n.c_str());
    return kjblendmain(1, out.c_str(), argv.data(), static_cast<int>(argv.size()), jpeg, 70, 100, p, 500);
  }
  int blendWith(const std::vector<std::string>& names, const fs::path& out, const KjblendOptions& options) {
    std::vector<const char*> argv;
    for (const auto& n : names) argv.push_back(n.c_str());
    return kjblendmainex(1, out.c_str(), argv.data(), static_cast<int>(argv.size()), 0, 70, 98, nullptr, 1000,
                         &options);
  }
  std::string layer(int i) const { return (dir / ("pano000" + std::to_string(i) + ".tif")).string(); }
  fs::path dir;
};

TEST_F(KjBlend, OverlapHasNoHardEdgeAndSingleCoverIsExact) {
  writeLayer(layer(0), 0, 120, 60);
  writeLayer(layer(1), 80, 200, 160);  // 100 grey levels brighter
  RecordingProgress progress;
  const fs::path out = dir / "out.tif";
  ASSERT_NE(0, blend({layer(0), layer(1)}, out, &progress));
  const Blended b = readBack(out);
  int largestStep = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      EXPECT_EQ(255, b.alpha(x, y));
      const int v = b.rgb(x, y).red();
      if (x < 80) {
        EXPECT_EQ(60 + x / 20, v) << x;
      }
      if (x >= 120) {
        EXPECT_EQ(160 + x / 20, v) << x;
      }
      if (x > 0) largestStep = std::max(largestStep, std::abs(v - b.rgb(x - 1, y).red()));
    }
  EXPECT_LT(largestStep, 30);  // the sources differ by 100
  ASSERT_FALSE(progress.values.empty());
  EXPECT_EQ(100, progress.values.back());
  for (std::size_t i = 1; i < progress.values.size(); ++i) EXPECT_LE(progress.values[i - 1], progress.values[i]);
  EXPECT_GE(progress.values.front(), 70);
}

TEST_F(KjBlend, HolesAndMissingLayersLeaveAlphaZero) {
  writeLayer(layer(0), 0, 90, 100, vigra::Rect2D(20, 10, 40, 30));
  writeLayer(layer(2), 150, 200, 100);
  const fs::path out = dir / "out.png";
  ASSERT_NE(0, blend({layer(0), layer(1), layer(2)}, out));
  const Blended b = readBack(out);
  EXPECT_EQ(0, b.alpha(30, 20));    // the hole
  EXPECT_EQ(0, b.alpha(120, 20));   // between the layers
  EXPECT_EQ(255, b.alpha(10, 5));
  EXPECT_EQ(255, b.alpha(160, 5));
  EXPECT_EQ(100 + 160 / 20, b.rgb(160, 5).red());
}

TEST_F(KjBlend, CancelLeavesNoFile) {
  writeLayer(layer(0), 0, 120, 60);
  writeLayer(layer(1), 80, 200, 160);
  RecordingProgress progress;
  progress.cancelAfterFirst = true;
  const fs::path out = dir / "out.tif";
  EXPECT_EQ(0, blend({layer(0), layer(1)}, out, &progress));
  EXPECT_FALSE(fs::exists(out));
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(std::string::npos, e.path().string().find("partial"));
}

// A cancel that comes while the output is written (seen first at the last report) keeps the
// earlier panorama of that name as it was, for every format.
TEST_F(KjBlend, CancelDuringTheWriteKeepsTheEarlierOutput) {
  class CancelAtTheEnd : public virProgress {
   public:
    bool Update(int percent, int) override { return percent < 100; }
    bool IsCancelled() override { return false; }
  };
  writeLayer(layer(0), 0, 120, 60);
  writeLayer(layer(1), 80, 200, 160);
  for (const char* name : {"out.tif", "out.png", "out.jpg"}) {
    SCOPED_TRACE(name);
    const fs::path out = dir / name;
    std::ofstream(out) << "the earlier panorama";
    CancelAtTheEnd progress;
    EXPECT_EQ(0, blend({layer(0), layer(1)}, out, &progress));
    std::ifstream in(out);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("the earlier panorama", kept);
  }
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(std::string::npos, e.path().string().find("partial"));
}

TEST_F(KjBlend, FailuresReturnZeroWithoutOutput) {
  writeLayer(layer(0), 0, 120, 60);
  {
    vigra::BRGBImage small(10, 10);
    vigra::exportImage(srcImageRange(small), vigra::ImageExportInfo(layer(1).c_str()));
  }
  std::ofstream(layer(2)) << "not an image";
  struct Case { const char* name; std::vector<std::string> layers; fs::path out; } cases[] = {
      {"no layer at all", {layer(5)}, dir / "a.tif"},
      {"mismatched sizes", {layer(0), layer(1)}, dir / "b.tif"},
      {"unreadable layer", {layer(0), layer(2)}, dir / "c.tif"},
      {"unwritable output", {layer(0)}, dir / "missing-folder" / "d.tif"},
      {"unknown format", {layer(0)}, dir / "e.xyz"},
  };
  std::ostringstream log;
  for (const auto& c : cases) {
    EXPECT_EQ(0, blend(c.layers, c.out)) << c.name;
    EXPECT_FALSE(fs::exists(c.out)) << c.name;
  }
}

TEST_F(KjBlend, JpegByExtensionOrSwitch) {
  writeLayer(layer(0), 0, 200, 90);
  ASSERT_NE(0, blend({layer(0)}, dir / "pano.JPG"));
  EXPECT_EQ(std::string("JPEG"), vigra::ImageImportInfo((dir / "pano.JPG").c_str()).getFileType());
  ASSERT_NE(0, blend({layer(0)}, dir / "pano.tiff", nullptr, 1));
  EXPECT_EQ(std::string("JPEG"), vigra::ImageImportInfo((dir / "pano.tiff").c_str()).getFileType());
}

// Every JPEG was written at 95, whatever quality the save asked for.
TEST_F(KjBlend, JpegIsWrittenAtTheQualityAsked) {
  writeLayer(layer(0), 0, 150, 90);
  writeLayer(layer(1), 100, 200, 120);
  struct Case {
    int asked, written;
  } cases[] = {{50, 50}, {95, 95}, {100, 100}, {0, 95}, {-3, 95}, {250, 100}};
  for (const Case& c : cases) {
    const fs::path out = dir / ("q" + std::to_string(c.asked) + ".jpg");
    KjblendOptions options{};
    options.jpegQuality = c.asked;
    ASSERT_NE(0, blendWith({layer(0), layer(1)}, out, options)) << c.asked;
    EXPECT_EQ(c.written, jpeg_test::qualityOfFile(out.c_str())) << c.asked;
  }
  ASSERT_NE(0, blend({layer(0), layer(1)}, dir / "plain.jpg"));
  EXPECT_EQ(95, jpeg_test::qualityOfFile((dir / "plain.jpg").c_str()));
  ASSERT_NE(0, blendWith({layer(0), layer(1)}, dir / "none.jpg", KjblendOptions{}));
  EXPECT_TRUE(fileBytes(dir / "plain.jpg") == fileBytes(dir / "none.jpg"));
}

// The caller hears of each layer once it is read, in order, and may remove it there: the
// blender never opens it again.
TEST_F(KjBlend, EachLayerIsReportedOnceReadAndMayGoThen) {
  writeLayer(layer(0), 0, 90, 60);
  writeLayer(layer(2), 70, 160, 100);
  writeLayer(layer(3), 140, 200, 140);
  const std::vector<std::string> layers{layer(0), layer(1), layer(2), layer(3)};  // 1 is missing
  ASSERT_NE(0, blend(layers, dir / "kept.tif"));
  struct Seen {
    const std::vector<std::string>* names;
    std::vector<int> indices;
  } seen{&layers, {}};
  KjblendOptions options{};
  options.context = &seen;
  options.layerRead = [](void* context, int index) {
    auto* s = static_cast<Seen*>(context);
    s->indices.push_back(index);
    fs::remove((*s->names)[static_cast<std::size_t>(index)]);
  };
  ASSERT_NE(0, blendWith(layers, dir / "removed.tif", options));
  EXPECT_EQ((std::vector<int>{0, 2, 3}), seen.indices);
  for (const auto& l : layers) EXPECT_FALSE(fs::exists(l)) << l;
  EXPECT_TRUE(fileBytes(dir / "kept.tif") == fileBytes(dir / "removed.tif"));
}

// libtiff's read errors never reached the blender: a cut layer blended "successfully", the
// rows after the cut repeating the last good one.
TEST_F(KjBlend, ALayerCutShortFailsTheBlend) {
  writeLayer(layer(0), 0, 120, 60);
  const std::string written = layer(1);
  writeLayer(written, 80, 200, 160);
  const std::string cut = (dir / "cut.tif").string();
  {
    std::ifstream in(written, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  const std::string cutDirectoryFirst = (dir / "cut-directory-first.tif").string();
  tiff_fixture::writeDirectoryFirstTiff(cutDirectoryFirst, W, H, 1.0 / 3.0);
  const std::string wholeDirectoryFirst = (dir / "directory-first.tif").string();
  tiff_fixture::writeDirectoryFirstTiff(wholeDirectoryFirst, W, H);
  const std::string empty = (dir / "empty.tif").string();
  std::ofstream(empty, std::ios::binary).close();
  struct Case {
    const char* name;
    std::string layer;
    bool blends;
    const char* reason;  // in the error, after the layer's name
  } cases[] = {
      {"written here, cut after a third", cut, false, "TIFF directory"},
      {"directory first, cut after a third", cutDirectoryFirst, false, "Read error"},
      {"directory first, whole", wholeDirectoryFirst, true, ""},
      {"empty: its header was never written", empty, false, "is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / "out.tif";
    fs::remove(out);
    EXPECT_EQ(c.blends, blend({layer(0), c.layer}, out) != 0);
    EXPECT_EQ(c.blends, fs::exists(out));
    const std::string error = kjblendlasterror();
    if (!c.blends) {
      EXPECT_NE(std::string::npos, error.find(c.layer)) << error;
      EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
  }
}

// Nothing of the output shows beside the user's file while it is written (a kill would leave
// it), and the result gets the mode a plain create gives, not a temporary file's 0600.
class ListingProgress : public virProgress {
 public:
  explicit ListingProgress(fs::path dir) : dir_(std::move(dir)) {}
  bool Update(int, int) override {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().find("partial") != std::string::npos) ++partialSeen;
    return true;
  }
  bool IsCancelled() override { return false; }
  int partialSeen = 0;

 private:
  fs::path dir_;
};

TEST_F(KjBlend, TheOutputAppearsWholeWithThePlainCreateMode) {
  writeLayer(layer(0), 0, 200, 90);
  const fs::path outDir = dir / "out";
  fs::create_directories(outDir);
  struct Case {
    mode_t umask;
    const char* name;
    bool existing;
  } cases[] = {{022, "a.tif", false}, {077, "b.png", false}, {002, "c.jpg", false}, {022, "a.tif", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mode_t previous = ::umask(c.umask);
    ListingProgress progress(outDir);
    const int result = blend({layer(0)}, outDir / c.name, &progress);
    ::umask(previous);
    ASSERT_NE(0, result);
    EXPECT_EQ(0, progress.partialSeen);
    struct stat st {};
    ASSERT_EQ(0, ::stat((outDir / c.name).c_str(), &st));
    EXPECT_EQ(0666u & ~c.umask, st.st_mode & 0777u);
    for (const auto& e : fs::directory_iterator(outDir))
      EXPECT_EQ(std::string::npos, e.path().filename().string().find("partial"));
  }
}

// Layers with curved edges, holes and overlaps of three, so that seams and hole filling have
// work to do: layer i is an ellipse on a W x H canvas, alpha 0 outside it, with noise inside
// and junk under alpha 0 (which must not reach the result).
struct ShapedLayer {
  vigra::BRGBImage rgb;
  vigra::BImage alpha;
  vigra::Rect2D box;  // where the alpha is non-zero
};

ShapedLayer shapedLayer(int i, int count) {
  ShapedLayer l{vigra::BRGBImage(W, H), vigra::BImage(W, H, vigra::UInt8(0)), vigra::Rect2D()};
  const double cx = W * (i + 0.5) / count, cy = H * (0.45 + 0.05 * (i % 3)), rx = 1.1 * W / count, ry = 0.42 * H;
  unsigned seed = 12345u + 77u * unsigned(i);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      const bool in = dx * dx + dy * dy < 1.0 && (x + 2 * y) % 23 != 0;
      const int v = 40 + 35 * i + int(20 * std::sin(0.2 * x)) + int(seed >> 29);
      l.rgb(x, y) = in ? vigra::RGBValue<vigra::UInt8>(v, 255 - v, v / 2) : vigra::RGBValue<vigra::UInt8>(seed >> 24, 7, 9);
      if (in) {
        l.alpha(x, y) = 255;
        l.box |= vigra::Point2D(x, y);
      }
    }
  return l;
}

// Writes the layer as the stitcher does when it crops: the box only, placed by position tags
// on the canvas (the canvas tags omitted when canvas is empty).
void writeCropped(const fs::path& path, const ShapedLayer& l, vigra::Rect2D part, vigra::Size2D canvas) {
  vigra::ImageExportInfo info(path.c_str());
  info.setXResolution(150);
  info.setYResolution(150);
  info.setPosition(part.upperLeft());
  if (canvas.x > 0) info.setCanvasSize(canvas);
  info.setCompression("NONE");
  vigra::exportImageAlpha(srcIterRange(l.rgb.upperLeft() + part.upperLeft(), l.rgb.upperLeft() + part.lowerRight()),
                          srcIter(l.alpha.upperLeft() + part.upperLeft()), info);
}

void writeFull(const fs::path& path, const ShapedLayer& l) {
  vigra::exportImageAlpha(srcImageRange(l.rgb), srcImage(l.alpha), vigra::ImageExportInfo(path.c_str()));
}

void expectSamePixels(const Blended& a, const Blended& b) {
  ASSERT_EQ(a.rgb.size(), b.rgb.size());
  int differing = 0;
  for (int y = 0; y < a.rgb.height(); ++y)
    for (int x = 0; x < a.rgb.width(); ++x)
      if (a.rgb(x, y) != b.rgb(x, y) || a.alpha(x, y) != b.alpha(x, y)) ++differing;
  EXPECT_EQ(0, differing);
}

class KjBlendLayers : public KjBlend {
 protected:
  static constexpr int kCount = 4;
  void SetUp() override {
    KjBlend::SetUp();
    for (int i = 0; i < kCount; ++i) shapes.push_back(shapedLayer(i, kCount));
  }
  std::vector<std::string> names(const std::string& prefix) const {
    std::vector<std::string> n;
    for (int i = 0; i < kCount; ++i) n.push_back((dir / (prefix + std::to_string(i) + ".tif")).string());
    return n;
  }
  Blended blendOf(const std::vector<std::string>& layers, const std::string& out) {
    const fs::path path = dir / out;
    EXPECT_NE(0, blend(layers, path)) << out;
    return readBack(path);
  }
  std::vector<ShapedLayer> shapes;
};

// The stitch jobs write full-size layers; cropped ones placed by position give the same
// panorama, also when only some are cropped, or cut with a margin around their alpha.
TEST_F(KjBlendLayers, CroppedLayersPlacedByPositionBlendAsFullSizeOnes) {
  const auto full = names("full");
  for (int i = 0; i < kCount; ++i) writeFull(full[i], shapes[i]);
  const Blended reference = blendOf(full, "full.tif");

  struct Case {
    const char* name;
    bool crop[kCount];
    int margin;
    bool canvasTags;
  } cases[] = {
      {"all cropped to their alpha", {true, true, true, true}, 0, true},
      {"cropped with a margin", {true, true, true, true}, 5, true},
      {"first full-size without tags, the rest cropped", {false, true, true, true}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layers = names(std::string("crop") + std::to_string(&c - cases));
    for (int i = 0; i < kCount; ++i) {
      if (!c.crop[i]) {
        writeFull(layers[i], shapes[i]);
        continue;
      }
      vigra::Rect2D part = shapes[i].box;
      part.addBorder(c.margin);
      part &= vigra::Rect2D(0, 0, W, H);
      writeCropped(layers[i], shapes[i], part, c.canvasTags ? vigra::Size2D(W, H) : vigra::Size2D());
    }
    expectSamePixels(reference, blendOf(layers, "crop.tif"));
  }

  // Formats other than plain striped TIFF go through vigra's decoder.
  std::vector<std::string> png;
  for (int i = 0; i < kCount; ++i) {
    png.push_back((dir / ("png" + std::to_string(i) + ".png")).string());
    writeFull(png.back(), shapes[i]);
  }
  expectSamePixels(reference, blendOf(png, "png.tif"));

  // Uncropped layers of a region of interest share one rectangle of a larger canvas: the
  // output stays that rectangle.
  const auto roi = names("roi");
  for (int i = 0; i < kCount; ++i)
    writeCropped(roi[i], shapes[i], vigra::Rect2D(0, 0, W, H), vigra::Size2D(W + 40, H + 30));
  expectSamePixels(reference, blendOf(roi, "roi.tif"));
}

TEST_F(KjBlendLayers, LayersOffTheirCanvasFailWithTheFileNamed) {
  const auto ok = names("ok");
  for (int i = 0; i < kCount; ++i) writeCropped(ok[i], shapes[i], shapes[i].box, vigra::Size2D(W, H));
  const std::string beyond = (dir / "beyond.tif").string();
  // The box moved 30 pixels right: its right edge leaves the canvas.
  {
    vigra::ImageExportInfo info(beyond.c_str());
    info.setXResolution(150);
    info.setYResolution(150);
    info.setPosition(vigra::Point2D(W - 20, 5));
    info.setCanvasSize(vigra::Size2D(W, H));
    vigra::BRGBImage rgb(40, 20, vigra::RGBValue<vigra::UInt8>(9, 9, 9));
    vigra::BImage alpha(40, 20, vigra::UInt8(255));
    vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), info);
    // vigra leaves out a canvas the layer does not fit; the tags are set here.
    TIFF* tiff = TIFFOpen(beyond.c_str(), "r+");
    ASSERT_NE(nullptr, tiff);
    TIFFSetField(tiff, TIFFTAG_PIXAR_IMAGEFULLWIDTH, std::uint32_t(W));
    TIFFSetField(tiff, TIFFTAG_PIXAR_IMAGEFULLLENGTH, std::uint32_t(H));
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
  }
  const std::string otherCanvas = (dir / "other-canvas.tif").string();
  writeCropped(otherCanvas, shapes[1], shapes[1].box, vigra::Size2D(W * 2, H));
  struct Case {
    const char* name;
    std::string layer;
    const char* says;
  } cases[] = {
      {"a layer past the canvas edge", beyond, "does not fit"},
      {"a layer of another canvas", otherCanvas, "panorama, the first layer to a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> layers = ok;
    layers[2] = c.layer;
    std::ostringstream diagnostics;
    std::ostream* previous = zeriv_utils::setDiagnosticStream(&diagnostics);
    const fs::path out = dir / "out.tif";
    const int result = blend(layers, out);
    zeriv_utils::setDiagnosticStream(previous);
    EXPECT_EQ(0, result);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(std::string::npos, diagnostics.str().find(c.layer)) << diagnostics.str();
    EXPECT_NE(std::string::npos, diagnostics.str().find(c.says)) << diagnostics.str();
  }
}

// Threads split rows only: every thread count writes the same file, byte for byte.
TEST_F(KjBlendLayers, TheOutputDoesNotDependOnTheThreadCount) {
  const auto layers = names("layer");
  for (int i = 0; i < kCount; ++i) writeFull(layers[i], shapes[i]);
  std::string first;
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    kjblend::setBlendThreadCount(threads);
    const fs::path out = dir / ("t" + std::to_string(threads) + ".tif");
    const int result = blend(layers, out);
    kjblend::setBlendThreadCount(0);
    ASSERT_NE(0, result);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (first.empty()) first = bytes;
    else EXPECT_TRUE(bytes == first);
  }
}

// The output is written row by row from the blend's covered spans; it must be the file vigra's
// own export of the same pixels and alpha writes, for each pixel type the blender works in:
// TIFF and PNG with the alpha opaque where covered, BMP and JPEG with samples other than 8-bit
// mapped from their range.
// outputs: the blend into a TIFF first, read back for the pixels, then into the other formats.
template <class T>
void expectTheExportsOwnBytes(const std::vector<fs::path>& outputs) {
  vigra::ImageImportInfo info(outputs.front().c_str());
  vigra::BasicImage<vigra::RGBValue<T>> rgb(info.size());
  vigra::BasicImage<T> alpha(info.size());
  vigra::importImageAlpha(info, destImage(rgb), destImage(alpha));
  const T opaque = std::is_floating_point<T>::value ? T(1) : std::numeric_limits<T>::max();
  int covered = 0;
  for (int y = 0; y < alpha.height(); ++y)
    for (int x = 0; x < alpha.width(); ++x) {
      ASSERT_TRUE(alpha(x, y) == T(0) || alpha(x, y) == opaque) << x << " " << y;
      covered += alpha(x, y) == opaque;
    }
  EXPECT_GT(covered, 0);
  for (const fs::path& out : outputs) {
    const fs::path again = out.string() + ".again" + out.extension().string();
    vigra::ImageExportInfo export_(again.c_str());
    if (out.extension() == ".jpg") export_.setCompression("95");
    if (out.extension() == ".tif" || out.extension() == ".png")
      vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), export_);
    else
      vigra::exportImage(srcImageRange(rgb), export_);
    EXPECT_TRUE(fileBytes(out) == fileBytes(again)) << out;
  }
}

TEST_F(KjBlendLayers, TheOutputIsTheBytesOfVigrasExport) {
  // The shapes in the pixel type: 8-bit as they are, 16-bit over the full range, real in 0..1.
  const auto layersOf = [&](auto sample, const char* prefix, double top, const char* pixelType) {
    using T = decltype(sample);
    const auto files = names(prefix);
    for (int i = 0; i < kCount; ++i) {
      vigra::BasicImage<vigra::RGBValue<T>> rgb(W, H);
      vigra::BasicImage<T> alpha(W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const auto& v = shapes[i].rgb(x, y);
          rgb(x, y) = vigra::RGBValue<T>(T(v.red() * top / 255), T(v.green() * top / 255), T(v.blue() * top / 255));
          alpha(x, y) = shapes[i].alpha(x, y) ? T(top) : T(0);
        }
      vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(files[i].c_str()));
    }
    std::vector<fs::path> outputs;
    for (const char* extension : {".tif", ".png", ".bmp", ".jpg"}) {
      outputs.push_back(dir / (std::string(prefix) + extension));
      ASSERT_NE(0, blend(files, outputs.back())) << outputs.back();
    }
    ASSERT_EQ(std::string(pixelType), vigra::ImageImportInfo(outputs.front().c_str()).getPixelType());
    expectTheExportsOwnBytes<T>(outputs);
  };
  {
    SCOPED_TRACE("8-bit");
    layersOf(vigra::UInt8(), "eight", 255.0, "UINT8");
  }
  {
    SCOPED_TRACE("16-bit");
    layersOf(vigra::UInt16(), "wide", 65535.0, "UINT16");
  }
  {
    SCOPED_TRACE("real");
    layersOf(float(), "real", 1.0, "FLOAT");
  }
}

// A layer with nothing under its alpha changes nothing; a blend of such layers alone writes a
// wholly transparent panorama.
TEST_F(KjBlendLayers, TransparentLayersChangeNothing) {
  const std::string clear = (dir / "clear.tif").string();
  {
    vigra::BRGBImage rgb(W, H, vigra::RGBValue<vigra::UInt8>(200, 10, 10));
    vigra::BImage alpha(W, H, vigra::UInt8(0));
    vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), vigra::ImageExportInfo(clear.c_str()));
  }
  const auto layers = names("layer");
  for (int i = 0; i < kCount; ++i) writeFull(layers[i], shapes[i]);
  const Blended reference = blendOf(layers, "reference.tif");
  std::vector<std::string> withClear = layers;
  withClear.insert(withClear.begin() + 2, clear);
  withClear.insert(withClear.begin(), clear);
  expectSamePixels(reference, blendOf(withClear, "with-clear.tif"));

  const Blended empty = blendOf({clear, clear}, "empty.tif");
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(0, empty.alpha(x, y));
}

// The stitch jobs' layers on a canvas many strips tall that the photos cover in part: written
// placed (the empty canvas left as holes in the files) they blend into the very file that
// layers written out in full give, and that file is vigra's own export of the result.
TEST_F(KjBlendLayers, LayersWithHolesBlendLikeLayersWrittenInFull) {
  const vigra::Size2D canvas(2400, 900);
  const vigra::Diff2D offsets[kCount] = {{300, 320}, {420, 360}, {2150, 330}, {2180, 400}};
  const auto sparse = names("sparse");
  const auto dense = names("dense");
  for (int i = 0; i < kCount; ++i) {
    const ShapedLayer& l = shapes[i];
    vigra::BRGBImage rgb(canvas.x, canvas.y, vigra::RGBValue<vigra::UInt8>(0, 0, 0));
    vigra::BImage alpha(canvas.x, canvas.y, vigra::UInt8(0));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (l.alpha(x, y)) {
          rgb(x + offsets[i].x, y + offsets[i].y) = l.rgb(x, y);
          alpha(x + offsets[i].x, y + offsets[i].y) = l.alpha(x, y);
        }
    vigra::ImageExportInfo full(dense[i].c_str());
    full.setCompression("NONE");
    vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), full);
    // The layer's own pixels only, with junk under alpha 0 cleared as the remapper leaves it.
    vigra::BRGBImage part(W, H, vigra::RGBValue<vigra::UInt8>(0, 0, 0));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (l.alpha(x, y)) part(x, y) = l.rgb(x, y);
    vigra::ImageExportInfo placed(sparse[i].c_str());
    placed.setCompression("NONE");
    vigra_ext::exportPlacedImageWithAlpha(part.upperLeft(), part.lowerRight(), part.accessor(), l.alpha.upperLeft(),
                                          l.alpha.accessor(), offsets[i], canvas, placed);
    struct stat st {};
    ASSERT_EQ(0, ::stat(sparse[i].c_str(), &st));
    EXPECT_LT(std::uint64_t(st.st_blocks) * 512u, std::uint64_t(st.st_size) / 4) << "no holes in " << sparse[i];
    EXPECT_TRUE(fileBytes(sparse[i]) == fileBytes(dense[i])) << sparse[i];
  }
  ASSERT_NE(0, blend(dense, dir / "from-dense.tif"));
  ASSERT_NE(0, blend(sparse, dir / "from-sparse.tif"));
  EXPECT_TRUE(fileBytes(dir / "from-dense.tif") == fileBytes(dir / "from-sparse.tif"));
  expectTheExportsOwnBytes<vigra::UInt8>({dir / "from-sparse.tif"});
  // Every covered pixel is in the output, and only those; a pixel one layer covers alone keeps
  // that layer's value.
  const Blended b = readBack(dir / "from-sparse.tif");
  ASSERT_EQ(canvas, b.rgb.size());
  int wrongCover = 0, wrongSingle = 0;
  for (int y = 0; y < canvas.y; ++y)
    for (int x = 0; x < canvas.x; ++x) {
      int covering = 0, last = -1;
      for (int i = 0; i < kCount; ++i) {
        const vigra::Point2D p(x - offsets[i].x, y - offsets[i].y);
        if (vigra::Rect2D(vigra::Size2D(W, H)).contains(p) && shapes[i].alpha(p.x, p.y)) {
          ++covering;
          last = i;
        }
      }
      wrongCover += (covering > 0) != (b.alpha(x, y) == 255);
      if (covering == 1 && b.rgb(x, y) != shapes[last].rgb(x - offsets[last].x, y - offsets[last].y)) ++wrongSingle;
    }
  EXPECT_EQ(0, wrongCover);
  EXPECT_EQ(0, wrongSingle);
}

}  // namespace

namespace {

// A canvas larger than the memory there is: the blend fails saying memory ran out, and how large
// the panorama is, never in the allocator's words. Run in a child under an address-space limit.
TEST_F(KjBlend, ACanvasThatDoesNotFitSaysMemoryRanOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory cannot live under an address-space limit";
#endif
  vigra::BRGBImage rgb(40, 20, vigra::RGBValue<vigra::UInt8>(90, 90, 90));
  vigra::BImage alpha(40, 20, vigra::UInt8(255));
  // Two layers apart: the panorama is their canvas, not the one rectangle they would share.
  for (int i : {0, 1}) {
    vigra::ImageExportInfo info(layer(i).c_str());
    info.setXResolution(150);  // the position tags need a resolution
    info.setYResolution(150);
    info.setPosition(vigra::Diff2D(100 + 1000 * i, 100));
    info.setCanvasSize(vigra::Size2D(60000, 30000));
    vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), info);
  }
  const fs::path out = dir / "out.tif";
  const fs::path why = dir / "why.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {std::uint64_t(2) << 30, std::uint64_t(2) << 30};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    kjblend::setBlendThreadCount(1);
    const std::string names[] = {layer(0), layer(1)};
    const char* inputs[] = {names[0].c_str(), names[1].c_str()};
    const int written = kjblendmain(1, out.c_str(), inputs, 2, 0, 70, 100, nullptr, 500);
    std::ofstream(why) << kjblendlasterror();
    _exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this machine refuses an address-space limit";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "nothing written";
  const std::string text = fileBytes(why);
  EXPECT_NE(std::string::npos, text.find("memory ran out")) << text;
  EXPECT_NE(std::string::npos, text.find("60000 x 30000")) << text;
  EXPECT_EQ(std::string::npos, text.find("bad_alloc")) << text;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
