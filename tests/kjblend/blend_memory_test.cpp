// The estimate of a blend against what the blend really takes, per pixel type: each blend runs
// in a child process, and its peak resident size is measured from the blend's start.
#include "kjblend/BlendMemory.h"
#include "kjblend/LayerBlender.h"
#include "kjblend/OutputType.h"
#include "kjblend/OutputWriter.h"
#include "kjblend/kjblendmain.h"

#include "platform/run_temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vigra/impex.hxx>
#include <vigra/impexalpha.hxx>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

// A 3 x 3 grid of photos over the canvas, or over its upper left part of a third of its width
// and half its height; each photo a fifth wider and higher than its cell, so that every photo
// overlaps its neighbours. The layers are uncropped, as a stitch run writes them.
constexpr int kGrid = 3;
vigra::Rect2D photoRect(vigra::Size2D canvas, int i, bool part = false) {
  const vigra::Size2D area = part ? vigra::Size2D(canvas.x / 3, canvas.y / 2) : canvas;
  const int cw = area.x / kGrid, ch = area.y / kGrid;
  vigra::Rect2D r(i % kGrid * cw, i / kGrid * ch, (i % kGrid + 1) * cw, (i / kGrid + 1) * ch);
  r.addBorder(cw / 10, ch / 10);
  return r & vigra::Rect2D(canvas);
}

template <class T>
void writeLayer(const fs::path& path, vigra::Size2D canvas, const vigra::Rect2D& photo, int i) {
  using Pixel = vigra::RGBValue<T>;
  const double top = std::is_floating_point<T>::value ? 1.0 : double(std::numeric_limits<T>::max());
  vigra::BasicImage<Pixel> rgb(canvas, Pixel(T(0)));
  vigra::BasicImage<T> alpha(canvas, T(0));
  for (int y = photo.top(); y < photo.bottom(); ++y)
    for (int x = photo.left(); x < photo.right(); ++x) {
      // Exposure steps between photos, and detail the pyramids carry.
      const double v = (0.2 + 0.06 * i + 0.1 * ((x * 7 + y * 13) % 17) / 17.0) * top;
      rgb(x, y) = Pixel(T(v), T(v * 0.9), T(v * 0.8));
      alpha(x, y) = T(top);
    }
  vigra::ImageExportInfo info(path.c_str());
  info.setCompression("NONE");
  vigra::exportImageAlpha(srcImageRange(rgb), srcImage(alpha), info);
}

// Where the layers lie, on a grid of 1 / kScale canvas pixels, as the check before a stitch
// sees them.
constexpr double kScale = 1.0 / 16;
kjblend::LayerCoverage coverage(vigra::Size2D canvas, bool part) {
  kjblend::LayerCoverage layers;
  layers.canvas = canvas;
  layers.scale = kScale;
  const int gw = int(std::ceil(canvas.x * kScale)), gh = int(std::ceil(canvas.y * kScale));
  for (int i = 0; i < kGrid * kGrid; ++i) {
    const vigra::Rect2D photo = photoRect(canvas, i, part);
    vigra::BImage mask(gw, gh, vigra::UInt8(0));
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        const vigra::Rect2D cell(int(x / kScale), int(y / kScale), int((x + 1) / kScale), int((y + 1) / kScale));
        if (!(cell & photo).isEmpty()) mask(x, y) = 1;
      }
    layers.masks.push_back(mask);
  }
  return layers;
}

std::optional<std::uint64_t> statusField(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::string(key).size())) * 1024;
  return std::nullopt;
}

int blend(const std::vector<std::string>& layers, const fs::path& output) {
  std::vector<const char*> argv;
  for (const std::string& l : layers) argv.push_back(l.c_str());
  return kjblendmain(1, output.c_str(), argv.data(), int(argv.size()), 0, 70, 98, nullptr, 1000);
}

struct Measured {
  std::uint64_t peak = 0;  // resident size the blend added
  int underLimit = -1;     // a second blend under the address-space limit the estimate asks for: written (1) or not (0)
};

// The peak resident size a blend adds, measured in a child process once a small blend has
// loaded the codecs and started the threads (what the estimate's allowance for libraries is
// for); then the blend once more under an address-space limit of what it is in use and
// `mapped` more. None when the blend failed or the peak cannot be read.
std::optional<Measured> measure(const std::vector<std::string>& warmUp, const std::vector<std::string>& layers,
                                const fs::path& output, std::uint64_t mapped) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipeEnds[0]);
    Measured m;
    fs::path warmOutput = output;
    if (blend(warmUp, warmOutput.replace_filename("warm" + output.extension().string()))) {
      // Resets the peak to the size now, which the blend's images then add to.
      std::ofstream("/proc/self/clear_refs") << "5";
      const std::optional<std::uint64_t> before = statusField("VmRSS:");
      const int written = blend(layers, output);
      const std::optional<std::uint64_t> high = statusField("VmHWM:");
      if (written && before && high) m.peak = *high - *before;
#if !defined(__SANITIZE_ADDRESS__)
      const std::optional<std::uint64_t> inUse = statusField("VmSize:");
      struct rlimit limit {};
      if (inUse) limit.rlim_cur = limit.rlim_max = *inUse + mapped;
      if (inUse && ::setrlimit(RLIMIT_AS, &limit) == 0) m.underLimit = blend(layers, output) ? 1 : 0;
#else
      (void)mapped;  // the sanitizer's shadow memory leaves no address-space limit to test
#endif
    }
    if (::write(pipeEnds[1], &m, sizeof m) != sizeof m) _exit(2);
    _exit(0);
  }
  ::close(pipeEnds[1]);
  Measured m;
  const bool read = ::read(pipeEnds[0], &m, sizeof m) == sizeof m;
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!read || m.peak == 0) return std::nullopt;
  return m;
}

// What the estimate keeps for libraries, codecs and rows that no image accounts for; once warm,
// the blend takes up to a quarter of it (thread stacks and their heaps, rows of the codecs).
// The margin above: the estimate stays within one and a half times the peak.
constexpr std::uint64_t kLibraries = 64 * kMiB, kWarmRows = 16 * kMiB;

// Whether a read of an anonymous page never written makes it resident here, or maps the shared
// zero page: the two kinds of system the figures may come from.
bool readsOfUnwrittenPagesCostMemory() {
  const std::size_t bytes = std::size_t(64) << 20, page = std::size_t(::sysconf(_SC_PAGESIZE));
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return true;
  ::madvise(p, bytes, MADV_NOHUGEPAGE);  // as the blender's canvas
  const std::optional<std::uint64_t> before = statusField("VmRSS:");
  for (std::size_t i = 0; i < bytes; i += page) (void)static_cast<const volatile unsigned char*>(p)[i];
  const std::optional<std::uint64_t> after = statusField("VmRSS:");
  ::munmap(p, bytes);
  return !before || !after || *after > *before + bytes / 2;
}

template <class T>
void expectEstimateCovers(const char* type, int sampleBytes, bool part) {
  const vigra::Size2D canvas(4800, 2400);
  const fs::path dir = platform::runTempDir() / (std::string("blend-memory-") + type + (part ? "-part" : ""));
  fs::create_directories(dir);
  std::vector<std::string> layers, warmUp;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    layers.push_back((dir / ("pano" + std::to_string(i) + ".tif")).string());
    writeLayer<T>(layers.back(), canvas, photoRect(canvas, i, part), i);
  }
  const vigra::Size2D small(240, 120);
  for (int i = 0; i < kGrid * kGrid; ++i) {
    warmUp.push_back((dir / ("warm" + std::to_string(i) + ".tif")).string());
    writeLayer<T>(warmUp.back(), small, photoRect(small, i), i);
  }
  // Each writer over a mostly empty canvas; a full one is written as a TIFF, a JPEG and a BMP.
  const std::vector<const char*> extensions =
      part ? std::vector<const char*>{".tif", ".png", ".jpg", ".bmp"} : std::vector<const char*>{".tif", ".jpg", ".bmp"};
  for (const char* extension : extensions) {
    SCOPED_TRACE(std::string(type) + " into " + extension + (part ? ", photos over a part" : ""));
    const fs::path output = dir / (std::string("pano") + extension);
    const kjblend::BlendMemory need = kjblend::estimateBlendMemory(coverage(canvas, part), sampleBytes, output);
    const std::optional<Measured> measured = measure(warmUp, layers, output, need.mapped);
    ASSERT_TRUE(measured) << "the blend failed";
    const std::uint64_t* peak = &measured->peak;
    if (measured->underLimit >= 0) {
      EXPECT_EQ(1, measured->underLimit) << "the blend failed under the limit it was given";
    }
    std::printf("%-6s %-4s %-5s estimate %6.1f MiB, measured peak %6.1f MiB (+ %2.0f MiB for libraries): %.2fx; "
                "under its address-space estimate: %s\n",
                type, extension, part ? "part" : "whole", double(need.resident) / kMiB, double(*peak) / kMiB, double(kLibraries) / kMiB,
                double(need.resident) / double(*peak + kLibraries),
                measured->underLimit < 0 ? "not tried" : measured->underLimit ? "written" : "failed");
    EXPECT_GE(need.resident, *peak + kLibraries - kWarmRows) << "the estimate falls short";
    EXPECT_LE(need.resident, *peak + *peak / 2 + kLibraries) << "the estimate is far above the need";
  }
  fs::remove_all(dir);
}

TEST(BlendMemory, TheEstimateCoversEachPixelTypesPeakWithinItsMargin) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's red zones and quarantine are not the blend's own memory";
#endif
  std::printf("Here a read of a page never written %s.\n",
              readsOfUnwrittenPagesCostMemory() ? "makes it resident" : "maps the shared zero page");
  for (const bool part : {false, true}) {
    expectEstimateCovers<vigra::UInt8>("UINT8", 1, part);
    expectEstimateCovers<vigra::UInt16>("UINT16", 2, part);
    expectEstimateCovers<float>("FLOAT", 4, part);
  }
}

// The pages of [p, p + bytes) that are mapped: touched at all (mincore counts a page that was
// only read, whether the system backs it with its shared zero page or with a page of its own),
// and written (mapped to this process alone, as /proc/self/pagemap tells; none when it cannot
// be read).
struct Pages {
  std::uint64_t touched = 0;
  std::optional<std::uint64_t> written;
};

Pages pagesOf(const void* p, std::size_t bytes) {
  const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = std::uintptr_t(p) / page, last = (std::uintptr_t(p) + bytes + page - 1) / page;
  std::vector<unsigned char> present(last - first);
  Pages pages;
  if (::mincore(reinterpret_cast<void*>(first * page), (last - first) * page, present.data()) != 0) return pages;
  for (unsigned char v : present) pages.touched += v & 1;
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return pages;
  std::vector<std::uint64_t> entries(last - first);
  const ssize_t want = ssize_t(entries.size() * sizeof(std::uint64_t));
  if (::pread(fd, entries.data(), std::size_t(want), off_t(first * sizeof(std::uint64_t))) == want) {
    constexpr std::uint64_t kPresent = std::uint64_t(1) << 63, kExclusive = std::uint64_t(1) << 56;
    pages.written = 0;
    for (std::uint64_t e : entries) *pages.written += (e & kPresent) && (e & kExclusive);
  }
  ::close(fd);
  return pages;
}

template <class T>
Pages canvasPages(const kjblend::LayerBlender<T>& blender) {
  const auto& result = blender.result();
  const auto& cover = blender.coverage();
  const std::size_t pixels = std::size_t(result.width()) * std::size_t(result.height());
  const Pages a = pagesOf(result.data(), pixels * sizeof(*result.data()));
  const Pages b = pagesOf(cover.row(0), std::size_t(kjblend::CoverBits::rowBytes(cover.width())) * std::size_t(cover.height()));
  Pages sum{a.touched + b.touched, std::nullopt};
  if (a.written && b.written) sum.written = *a.written + *b.written;
  return sum;
}

// A layer over the rectangles, fed to the blender; each pixel's value is as writeLayer's.
template <class T>
void feedLayer(kjblend::LayerBlender<T>& blender, const vigra::Rect2D& photo, int i) {
  const double top = std::is_floating_point<T>::value ? 1.0 : double(std::numeric_limits<T>::max());
  kjblend::CroppedLayer<T> layer;
  layer.clear(photo.top());
  for (int y = photo.top(); y < photo.bottom(); ++y) {
    auto& row = layer.appendRow(photo.left(), photo.right());
    for (int x = photo.left(); x < photo.right(); ++x) {
      const double v = (0.2 + 0.06 * i + 0.1 * ((x * 7 + y * 13) % 17) / 17.0) * top;
      row.pixels[x - photo.left()] = vigra::RGBValue<T>(T(v), T(v * 0.9), T(v * 0.8));
      row.cover[x - photo.left()] = 1;
    }
  }
  blender.feed(layer);
}

// Whatever a system maps for a read of a page that was never written, no writer reads a canvas
// page that no layer wrote: the canvas's pages are as the blend left them. On a system that
// makes every touched page resident (no shared zero page) the canvas then takes what the
// estimate counts for it at the most, also where the rows are many and their spans narrow, so
// that the pages they touch are more than their pixels.
template <class T>
void expectWritersLeaveTheCanvasAlone(const char* type) {
  const fs::path dir = platform::runTempDir() / (std::string("canvas-pages-") + type);
  fs::create_directories(dir);
  const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
  const struct {
    const char* name;
    vigra::Size2D canvas;
    bool grid;  // photoRect's grid over a part of the canvas; else one layer down its left edge
    std::vector<const char*> extensions;
  } cases[] = {
      {"photos over a part", vigra::Size2D(2400, 1200), true, {".tif", ".png", ".bmp", ".jpg"}},
      {"a narrow column", vigra::Size2D(600, 20000), false, {".jpg"}},
  };
  for (const auto& c : cases) {
    kjblend::LayerBlender<T> blender(c.canvas);
    kjblend::LayerCoverage layers = coverage(c.canvas, true);
    if (c.grid) {
      for (int i = 0; i < kGrid * kGrid; ++i) feedLayer(blender, photoRect(c.canvas, i, true), i);
    } else {
      const vigra::Rect2D column(0, 0, 10, c.canvas.y);
      feedLayer(blender, column, 0);
      layers.masks.assign(1, vigra::BImage(layers.masks.front().size(), vigra::UInt8(0)));
      for (int y = 0; y < layers.masks.front().height(); ++y) layers.masks.front()(0, y) = 1;
    }
    blender.releaseWorkspace();
    for (const char* extension : c.extensions) {
      SCOPED_TRACE(std::string(type) + " into " + extension + ", " + c.name);
      const Pages blended = canvasPages(blender);
      const fs::path output = dir / (std::string("pano") + extension);
      kjblend::writeBlendOutput(blender, output.string(), kjblend::outputFileType(output.string(), false), 90);
      const Pages written = canvasPages(blender);
      EXPECT_EQ(blended.touched, written.touched) << "the writer read pages no layer wrote";
      const kjblend::BlendMemory need = kjblend::estimateBlendMemory(layers, int(sizeof(T)), output);
      EXPECT_GE(need.resident, kLibraries + written.touched * page) << "the canvas is counted short";
      std::printf("%-6s %-4s %-18s estimate %5.1f MiB; canvas touched %5.1f MiB (where a read costs a page), "
                  "written %s MiB (where it maps the zero page)\n",
                  type, extension, c.name, double(need.resident) / kMiB, double(written.touched * page) / kMiB,
                  written.written ? std::to_string(double(*written.written * page) / kMiB).substr(0, 5).c_str() : "?");
    }
  }
  fs::remove_all(dir);
}

TEST(BlendMemory, NoWriterReadsTheCanvasWhereNoLayerWrote) {
  expectWritersLeaveTheCanvasAlone<vigra::UInt8>("UINT8");
  expectWritersLeaveTheCanvasAlone<vigra::UInt16>("UINT16");
  expectWritersLeaveTheCanvasAlone<float>("FLOAT");
}

}  // namespace
