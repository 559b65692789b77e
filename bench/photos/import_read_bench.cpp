// Importing a 31100 x 15550 JPEG panorama: the read as finely as the page shows it against the
// whole picture the import once decoded. Counters: the peak resident size during the read and
// the picture the session keeps afterwards, in MB.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/image.h>
#include <wx/init.h>

#include "app/ImportPanoTask.h"
#include "photos/ImageFile.h"
#include "photos/ReducedPicture.h"
#include "platform/free_heap.h"

namespace {

constexpr int kWidth = 31100, kHeight = 15550;

const wxString& PanoramaFile() {
  static const wxString path = [] {
    static wxInitializer init;
    wxInitAllImageHandlers();
    static struct Folder {
      std::string path = (std::filesystem::temp_directory_path() / "bench-import-XXXXXX").string();
      ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    if (!mkdtemp(folder.path.data())) std::abort();
    const wxString file = wxString::FromUTF8(folder.path + "/pano.jpg");
    wxImage image(kWidth, kHeight, false);
    unsigned char* p = image.GetData();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x, p += 3) {
        p[0] = static_cast<unsigned char>(128 + 100 * std::sin(x * 0.01));
        p[1] = static_cast<unsigned char>(128 + 100 * std::cos(y * 0.013));
        p[2] = static_cast<unsigned char>((x + y) & 0xff);
      }
    if (!image.SaveFile(file, wxBITMAP_TYPE_JPEG)) std::abort();
    image = wxImage();
    platform::releaseFreeHeap();  // the arms' peaks start from the same floor
    return file;
  }();
  return path;
}

// The peak resident size since the last reset, in MB; resetting it starts a new peak.
double PeakMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One read per run, from the same floor of resident memory.
template <class Read>
void Measure(benchmark::State& state, Read read) {
  const wxString& file = PanoramaFile();
  for (auto _ : state) {
    ResetPeak();
    const double before = PeakMb();
    const wxImage kept = read(file);
    state.counters["peak_MB"] = PeakMb() - before;
    state.counters["kept_MB"] = 3.0 * kept.GetWidth() * kept.GetHeight() / (1 << 20);
  }
  platform::releaseFreeHeap();
}

void BM_ImportAsShown(benchmark::State& state) {
  Measure(state, [](const wxString& file) {
    wxSize full;
    wxImage picture = ReadReducedRows(file, ImportedPanoWidth, nullptr, nullptr, &full);
    KeepPanoShape(picture, full.x, full.y);
    return picture;
  });
}
BENCHMARK(BM_ImportAsShown)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportWhole(benchmark::State& state) {
  Measure(state, [](const wxString& file) {
    wxImage picture;
    benchmark::DoNotOptimize(loadImageFile(file, picture));
    return picture;
  });
}
BENCHMARK(BM_ImportWhole)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
