// Publishing from a large saved sphere: the HTML5 faces and the Flash scene of a 32728 x 16364
// panorama (a full-resolution save of a 12 MP grid) as JPEG and as TIFF, against the same
// panorama saved 4000 wide. Each run reports the growth of the process's peak memory.
//   bench_publish_large [--benchmark_filter=...]   VELMORA_BENCH_WIDTH=... changes the large width
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

#include "publish/CPubHtml5.h"
#include "publish/SceneJpeg.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static struct Dir {
    std::string path = (fs::temp_directory_path() / "bench-publish-XXXXXX").string();
    Dir() {
      static wxInitializer init;
      wxInitAllImageHandlers();
      if (!mkdtemp(path.data())) std::abort();
    }
    ~Dir() { fs::remove_all(path); }
  } dir;
  static const fs::path path = dir.path;
  return path;
}

// A smooth synthetic sphere with some texture, one row at a time.
void FillRow(int y, int width, std::vector<unsigned char>& row) {
  const double height = width / 2.0;
  for (int x = 0; x < width; ++x) {
    const double phi = 2 * M_PI * x / width, theta = M_PI * y / height;
    const double t = 40 * std::sin(40 * phi) * std::sin(30 * theta);
    row[3 * x] = static_cast<unsigned char>(128 + 80 * std::sin(theta) * std::cos(phi) + t);
    row[3 * x + 1] = static_cast<unsigned char>(128 + 80 * std::sin(theta) * std::sin(phi) - t);
    row[3 * x + 2] = static_cast<unsigned char>(128 + 100 * std::cos(theta));
  }
}

void WriteJpeg(const fs::path& path, int width) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(width / 2);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t(width) * 3);
  while (info.next_scanline < info.image_height) {
    FillRow(int(info.next_scanline), width, row);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// As the stitcher saves one: LZW, strips of a few rows.
void WriteTiff(const fs::path& path, int width) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) std::abort();
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(width / 2));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  std::vector<unsigned char> row(std::size_t(width) * 3);
  for (int y = 0; y < width / 2; ++y) {
    FillRow(y, width, row);
    if (TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) < 0) std::abort();
  }
  TIFFClose(tiff);
}

int LargeWidth() {
  const char* w = std::getenv("VELMORA_BENCH_WIDTH");
  return w ? std::atoi(w) : 32728;
}

// The panorama of that width and format, written on first use.
fs::path Panorama(int width, bool tiff) {
  static std::map<std::pair<int, bool>, fs::path> made;
  auto& path = made[{width, tiff}];
  if (path.empty()) {
    path = Folder() / ("pano" + std::to_string(width) + (tiff ? ".tif" : ".jpg"));
    tiff ? WriteTiff(path, width) : WriteJpeg(path, width);
  }
  return path;
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return 0;
}

// Peak memory from now on, as growth over what the process holds now.
struct PeakGrowth {
  long before = StatusKb("VmRSS:");
  PeakGrowth() { std::ofstream("/proc/self/clear_refs") << "5"; }
  double megabytes() const { return (StatusKb("VmHWM:") - before) / 1024.0; }
};

void Run(benchmark::State& state, bool tiff, int width, bool flash) {
  const fs::path pano = Panorama(width, tiff);
  PeakGrowth peak;
  for (auto _ : state) {
    if (flash) {
      SceneJpeg scene;
      std::string why;
      if (!scene.Open(pano) || !scene.Save(Folder() / "scene.jpg", why)) state.SkipWithError("no scene");
    } else {
      Html5PublishParams params;
      params.panoPath = pano.string();
      params.tourName = "Pano";
      params.outputDir = (Folder() / "Html5").string();
      CPubHtml5 writer;
      if (!writer.MakeDirectories(params) || !writer.SaveCubicImgs(params, nullptr))
        state.SkipWithError("no faces");
    }
  }
  state.counters["peak_MB"] = peak.megabytes();
  state.SetLabel(std::to_string(width) + (tiff ? " TIFF" : " JPEG"));
}

void BM_Html5Faces_Jpeg(benchmark::State& s) { Run(s, false, int(s.range(0)), false); }
void BM_Html5Faces_Tiff(benchmark::State& s) { Run(s, true, int(s.range(0)), false); }
void BM_FlashScene_Jpeg(benchmark::State& s) { Run(s, false, int(s.range(0)), true); }
void BM_FlashScene_Tiff(benchmark::State& s) { Run(s, true, int(s.range(0)), true); }

// The 4000-wide save first: the yardstick of the large one.
#define SIZES ->Arg(4000)->Arg(LargeWidth())->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()
BENCHMARK(BM_Html5Faces_Jpeg) SIZES;
BENCHMARK(BM_Html5Faces_Tiff) SIZES;
BENCHMARK(BM_FlashScene_Jpeg) SIZES;
BENCHMARK(BM_FlashScene_Tiff) SIZES;

}  // namespace

BENCHMARK_MAIN();
