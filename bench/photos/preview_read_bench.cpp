// The publish dialog's preview of an 8000 x 4000 JPEG panorama: the reduced read it uses
// against reading the whole picture, as it once did.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/image.h>
#include <wx/init.h>

#include "photos/ReducedPicture.h"

namespace {

// The first call writes the picture and later calls return the same path. Both benchmarks call it
// before their timed loop, so making the file stays out of the times.
const wxString& PanoramaFile() {
  static const wxString path = [] {
    // Static, so that wxWidgets stays initialised after this lambda returns, for the reads that
    // follow.
    static wxInitializer init;
    wxInitAllImageHandlers();
    static struct Folder {
      std::string path =
          (std::filesystem::temp_directory_path() / "bench-preview-XXXXXX").string();
      ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    // mkdtemp replaces the XXXXXX in place, so the path names the real folder only from here on.
    if (!mkdtemp(folder.path.data())) std::abort();
    const std::string& dir = folder.path;
    const wxString file = wxString::FromUTF8(dir + "/pano.jpg");
    wxImage image(8000, 4000, false);
    unsigned char* p = image.GetData();
    for (int y = 0; y < 4000; ++y)
      for (int x = 0; x < 8000; ++x, p += 3) {
        // The sine keeps this between 28 and 228, so the cast cannot wrap.
        p[0] = static_cast<unsigned char>(128 + 100 * std::sin(x * 0.01));
        p[1] = static_cast<unsigned char>(128 + 100 * std::cos(y * 0.013));
        p[2] = static_cast<unsigned char>((x + y) & 0xff);
      }
    if (!image.SaveFile(file, wxBITMAP_TYPE_JPEG)) std::abort();
    return file;
  }();
  return path;
}

void BM_ReducedRead(benchmark::State& state) {
  const wxString& file = PanoramaFile();
  for (auto _ : state) benchmark::DoNotOptimize(ReadReducedPicture(file, 2000));
}
BENCHMARK(BM_ReducedRead)->Unit(benchmark::kMillisecond);

void BM_WholeRead(benchmark::State& state) {
  const wxString& file = PanoramaFile();
  for (auto _ : state) {
    // A new image each pass, so its allocation and release are part of the time.
    wxImage image;
    benchmark::DoNotOptimize(image.LoadFile(file, wxBITMAP_TYPE_JPEG));
  }
}
BENCHMARK(BM_WholeRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
