// Shared fixture of the image object and cache tests: the toolkit with its image handlers,
// a private folder for photo files, pictures with a pattern that tells pixels apart, and
// capture of the log and diagnostic lines.
#pragma once

#include "photos/ImageCache.h"
#include "platform/locked_folder.h"
#include "platform/run_temp_dir.h"
#include "zeriv_utils/diagnostics.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace image_test {

namespace fs = std::filesystem;

// Collects the toolkit's log lines.
class LogCapture : public wxLog {
 public:
  std::vector<wxString> lines;
  bool contains(const wxString& text) const {
    for (const wxString& line : lines)
      if (line.Contains(text)) return true;
    return false;
  }

 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { lines.push_back(msg); }
};

// A picture whose every pixel differs from its neighbours; `seed` tells pictures apart.
inline wxImage patternImage(int width, int height, int seed = 0) {
  wxImage image(width, height, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetRGB(x, y, static_cast<unsigned char>(x * 7 + seed), static_cast<unsigned char>(y * 13 + seed),
                   static_cast<unsigned char>((x + y) * 3 + seed * 5));
  return image;
}

inline bool samePixels(const wxImage& a, const wxImage& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
    return false;
  const size_t n = static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3;
  return std::equal(a.GetData(), a.GetData() + n, b.GetData());
}

// Each k x k block of the picture averaged, rounded; the blocks at the edges average what
// they hold.
inline wxImage blockAverage(const wxImage& picture, int k) {
  const int w = picture.GetWidth(), h = picture.GetHeight();
  const int ow = (w + k - 1) / k, oh = (h + k - 1) / k;
  wxImage out(ow, oh, false);
  for (int oy = 0; oy < oh; ++oy)
    for (int ox = 0; ox < ow; ++ox)
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0, n = 0;
        for (int y = oy * k; y < std::min(h, oy * k + k); ++y)
          for (int x = ox * k; x < std::min(w, ox * k + k); ++x, ++n)
            sum += picture.GetData()[(std::size_t(y) * w + x) * 3 + c];
        out.GetData()[(std::size_t(oy) * ow + ox) * 3 + c] = static_cast<unsigned char>((sum + n / 2) / n);
      }
  return out;
}

struct JpegOptions {
  bool progressive = false;
  bool fullChroma = false;  // every channel at full resolution, as the stitcher saves a panorama
  int quality = 75;
  // A progression of one scan per AC coefficient and component after the DC scan: 190 scans.
  bool scanPerCoefficient = false;
};

// The picture written through libjpeg.
inline void writeJpegFile(const fs::path& path, const wxImage& picture, const JpegOptions& options) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(picture.GetWidth());
  info.image_height = JDIMENSION(picture.GetHeight());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.fullChroma)
    for (int i = 0; i < info.num_components; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  if (options.progressive) jpeg_simple_progression(&info);
  std::vector<jpeg_scan_info> scans;
  if (options.scanPerCoefficient) {
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
      for (int k = 1; k < 64; ++k) scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
    info.scan_info = scans.data();
    info.num_scans = int(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(picture.GetData()) + std::size_t(info.next_scanline) * picture.GetWidth() * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

inline wxString wx(const fs::path& p) { return wxString(p.c_str(), *wxConvFileName); }

class ImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static wxInitializer* init = nullptr;
    if (!init) {
      init = new wxInitializer();  // lives to the end of the process
      wxInitAllImageHandlers();
    }
  }

  void SetUp() override {
    std::string templ = (platform::runTempDir() / "photos-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    dir = templ;
    capture = new LogCapture();
    previousLog = wxLog::SetActiveTarget(capture);
    previousDiag = zeriv_utils::setDiagnosticStream(&diagnostics);
  }

  void TearDown() override {
    ImageCache::destroyInstance();
    zeriv_utils::setDiagnosticStream(previousDiag);
    delete wxLog::SetActiveTarget(previousLog);
    fs::remove_all(dir);
  }

  // Writes the picture as PNG (lossless) and returns its path.
  wxString savePng(const std::string& relative, const wxImage& image) {
    fs::path p = dir / relative;
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(image.SaveFile(wx(p), wxBITMAP_TYPE_PNG));
    return wx(p);
  }

  wxString saveJpeg(const std::string& relative, const wxImage& image) {
    fs::path p = dir / relative;
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(image.SaveFile(wx(p), wxBITMAP_TYPE_JPEG));
    return wx(p);
  }

  wxString writeBytes(const std::string& relative, const std::string& bytes) {
    fs::path p = dir / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return wx(p);
  }

  static std::string readBytes(const wxString& path) {
    std::ifstream in(std::string(path.fn_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Raw copies the cache holds on disk now.
  static std::vector<fs::path> rawFiles() {
    std::vector<fs::path> files;
    const wxString folder = ImageCache::getInstance()->getRawFolder();
    if (folder.empty()) return files;
    std::error_code ec;
    // The folder's lock, which tells a later start that this run is alive, is no copy.
    for (auto& e : fs::directory_iterator(std::string(folder.fn_str()), ec))
      if (e.path().filename() != platform::kFolderLockName) files.push_back(e.path());
    return files;
  }

  fs::path dir;
  LogCapture* capture = nullptr;
  std::ostringstream diagnostics;

 private:
  wxLog* previousLog = nullptr;
  std::ostream* previousDiag = nullptr;
};

}  // namespace image_test
