// With the graphics-card switch set, a stitch offers every image to the GPU executor once; the
// executor here remaps nothing and says so, so the layers come from the processor, identical
// to a stitch without the switch, with one warning line for the whole stitch.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vigra/impex.hxx>
#include <vigra/impexalpha.hxx>
#include <vigra/stdimage.hxx>

#include "mosaic/algorithms/MosaicFileOutputStitcher.h"
#include "tests/mosaic/file_fixture.h"
#include "tests/mosaic/mosaic_fixture.h"
#include "vigra_ext/gpu/GpuExecutor.h"

namespace {

constexpr int kW = 240;
constexpr int kH = 120;

// The counter is global because the executor is installed as a plain function, which cannot carry
// state of its own.
int executorCalls = 0;
bool countingExecutor(const std::string&, const std::string&, int, const std::string&, const std::vector<double>&,
                      const std::vector<double>&, vigra::Diff2D, const void*, vigra_ext::GlFormatCode,
                      vigra_ext::GlFormatCode, vigra_ext::GlFormatCode, vigra_ext::GlFormatCode, const void*,
                      vigra_ext::GlFormatCode, vigra::Diff2D, vigra::Diff2D, void*, vigra_ext::GlFormatCode,
                      vigra_ext::GlFormatCode, vigra_ext::GlFormatCode, vigra_ext::GlFormatCode, void*,
                      vigra_ext::GlFormatCode, bool) {
  ++executorCalls;
  // False tells the caller that nothing was remapped; the output buffers have not been touched.
  return false;
}

struct Layers {
  std::vector<vigra::BRGBImage> images;
  std::vector<vigra::BImage> alphas;
  std::string diagnostics;
};

// Runs the same stitch with or without the switch, each in its own folder so that neither reads
// the other's files, and returns the layers together with the diagnostic text of that run.
Layers stitch(bool onGpu) {
  const auto dir = file_test::freshFolder(onGpu ? "gpu_on" : "gpu_off");
  std::vector<ZerivBase::SrcPanoImage> images;
  for (int i = 0; i < 3; ++i) {
    vigra::BRGBImage img(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        img(x, y) = vigra::RGBValue<unsigned char>(static_cast<unsigned char>(x), static_cast<unsigned char>(y * 2),
                                                   static_cast<unsigned char>(60 * i + (x ^ y) % 50));
    const std::string name = (dir / ("src" + std::to_string(i) + ".tif")).string();
    vigra::exportImage(vigra::srcImageRange(img), vigra::ImageExportInfo(name.c_str()));
    // The crops cover columns 0..99, 60..159 and 120..219, so neighbours overlap by 40 columns.
    // The third channel lies in 0..49, 60..109 or 120..169, which keeps the photos
    // distinguishable.
    auto src = mosaic_test::croppedSource(kW, kH, 1, vigra::Rect2D(60 * i, 0, 60 * i + 100, kH));
    src.setFilename(name);
    images.push_back(src);
  }
  ZerivBase::PanoramaOptions options = mosaic_test::equirectPanorama(kW, kH);
  options.outputFormat = 3;
  options.tiffCompression = "NONE";
  options.interpolator = 0;
  // Apart from the folder this is the only difference between the two stitches, so any difference
  // in the layers comes from it.
  options.remapOnGpu = onGpu;
  auto pano = mosaic_test::documentWith(images, options);
  const std::string base = (dir / "base").string();
  std::ostringstream diag;
  std::ostream* previous = zeriv_utils::setDiagnosticStream(&diag);
  file_test::RecordingDisplay display;
  ZerivBase::MosaicFileOutputStitcher stitcher(*pano, &display, options, pano->getActiveImageSet(), base);
  const bool ok = stitcher.run();
  // The old stream goes back before anything is checked, because diag is local and must not stay
  // installed after this function returns.
  zeriv_utils::setDiagnosticStream(previous);
  EXPECT_TRUE(ok);
  Layers layers;
  layers.diagnostics = diag.str();
  for (int i = 0; i < 3; ++i) {
    const vigra::ImageImportInfo info((base + "000" + std::to_string(i) + ".tif").c_str());
    layers.images.emplace_back(info.width(), info.height());
    layers.alphas.emplace_back(info.width(), info.height());
    vigra::importImageAlpha(info, vigra::destImage(layers.images.back()), vigra::destImage(layers.alphas.back()));
  }
  return layers;
}

TEST(GpuFallback, SwitchedStitchGivesTheProcessorsLayersWithOneWarning) {
  // The reference is made before the counting executor is installed, and the counter is reset
  // afterwards, so only the second stitch is counted.
  const Layers cpu = stitch(false);
  const vigra_ext::GpuRemapExecutor previous = vigra_ext::setGpuRemapExecutor(countingExecutor);
  executorCalls = 0;
  const Layers gpu = stitch(true);
  // Restored ahead of the checks, so that a failing ASSERT, which leaves the test at once, cannot
  // leave the executor installed for other tests.
  vigra_ext::setGpuRemapExecutor(previous);

  // One call for each of the three images: a refusal is not retried, and the first refusal does
  // not stop the later images from being offered.
  EXPECT_EQ(3, executorCalls);
  // The loop indexes both lists by the length of the first, so the lengths have to agree before it
  // starts.
  ASSERT_EQ(cpu.images.size(), gpu.images.size());
  for (std::size_t i = 0; i < cpu.images.size(); ++i) {
    // All pixels are compared exactly, including the colours under zero alpha. Both layers need
    // the same size, as std::equal takes its length from the first one alone.
    EXPECT_TRUE(std::equal(cpu.images[i].begin(), cpu.images[i].end(), gpu.images[i].begin())) << i;
    EXPECT_TRUE(std::equal(cpu.alphas[i].begin(), cpu.alphas[i].end(), gpu.alphas[i].begin())) << i;
  }
  // Counts the warnings by searching on from one character after each hit. Three refused images
  // must still add up to a single line.
  std::size_t warnings = 0;
  for (std::size_t at = gpu.diagnostics.find("WARN: "); at != std::string::npos;
       at = gpu.diagnostics.find("WARN: ", at + 1))
    ++warnings;
  EXPECT_EQ(1u, warnings) << gpu.diagnostics;
  EXPECT_NE(std::string::npos, gpu.diagnostics.find("graphics card"));
  // The stitch without the switch must not mention the graphics card at all.
  EXPECT_EQ(std::string::npos, cpu.diagnostics.find("graphics card"));
}

}  // namespace
